#include "dao/JetProcess.h"

#include "dao/DAOException.h"
#include "dao/JetWire.h"

#include <QByteArray>
#include <QFileInfo>
#include <QtEndian>

#include <algorithm>
#include <chrono>
#include <cassert>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// What reading a file may cost, scaled to its size: libmdb on a damaged
// file can allocate without end or loop for ever. A sound file is read at
// well over the rate allowed here, in memory of a small multiple of its
// size (a long value is held a few times over while it is converted).
constexpr rlim_t ReaderMemoryFloor = rlim_t(256) << 20;
constexpr rlim_t ReaderMemoryPerFileByte = 8;
constexpr rlim_t ReaderSecondsFloor = 10;
constexpr rlim_t ReaderBytesPerSecond = rlim_t(2) << 20;
constexpr size_t KeptErrorBytes = 16384;
// The reader runs ahead of the engine by up to this much: with the default
// 64 KiB pipe the two would take turns instead of working side by side.
constexpr int ReaderPipeBytes = 1 << 20;
constexpr size_t ReadChunkBytes = 256 * 1024;

struct ReaderLimits {
    rlim_t memoryBytes = 0;
    rlim_t cpuSeconds = 0;
    int idleTimeoutMs = 0;  // no output for this long: the reader is stuck
};

ReaderLimits limitsFor(const QString& file) {
    const auto size = rlim_t(std::max<qint64>(QFileInfo(file).size(), 0));
    ReaderLimits limits;
    limits.memoryBytes = ReaderMemoryFloor + ReaderMemoryPerFileByte * size;
    limits.cpuSeconds = ReaderSecondsFloor + size / ReaderBytesPerSecond;
    limits.idleTimeoutMs = int(std::min<rlim_t>(limits.cpuSeconds * 1000, INT_MAX));
    bool ok = false;
    const int fromEnv = qEnvironmentVariableIntValue("ZEM_JETREAD_IDLE_TIMEOUT_MS", &ok);
    if (ok && fromEnv > 0) limits.idleTimeoutMs = fromEnv;
    return limits;
}

bool executable(const QString& path) { return !path.isEmpty() && ::access(QFile::encodeName(path).constData(), X_OK) == 0; }

// Decodes the reader's byte stream piece by piece as it arrives.
class StreamDecoder {
public:
    void append(const char* data, size_t n) { buf_.append(data, n); }
    size_t available() const { return buf_.size() - pos_; }
    bool need(size_t n) const { return available() >= n; }
    uint8_t u8() { return uint8_t(buf_[pos_++]); }
    uint32_t u32() { return take<uint32_t>(); }
    uint64_t u64() { return take<uint64_t>(); }
    // A length-prefixed blob, left in place (valid until the next append or
    // compact), or false (and nothing consumed) when incomplete.
    bool blobView(const char*& data, uint32_t& size) {
        if (!need(4)) return false;
        size_t save = pos_;
        uint32_t len = u32();
        if (!need(len)) {
            pos_ = save;
            return false;
        }
        data = buf_.data() + pos_;
        size = len;
        pos_ += len;
        return true;
    }
    bool blob(QByteArray& out) {
        const char* data = nullptr;
        uint32_t size = 0;
        if (!blobView(data, size)) return false;
        out = QByteArray(data, qsizetype(size));
        return true;
    }
    bool magic() {
        if (!need(4) || std::memcmp(buf_.data() + pos_, jetwire::Magic, 4) != 0) return false;
        pos_ += 4;
        return true;
    }
    size_t mark() const { return pos_; }
    void rewind(size_t to) { pos_ = to; }
    void compact() {
        if (pos_ > (1u << 20)) {
            buf_.erase(0, pos_);
            pos_ = 0;
        }
    }

private:
    // The framing's promise: a number is taken only once all its bytes are in.
    template <class T> T take() {
        assert(need(sizeof(T)));
        const T v = qFromLittleEndian<T>(buf_.data() + pos_);
        pos_ += sizeof(T);
        return v;
    }
    std::string buf_;
    size_t pos_ = 0;
};

class ReaderProcess {
public:
    ReaderProcess(const QString& program, const QStringList& args, const ReaderLimits& limits) {
        int out[2], err[2];
        if (pipe2(out, O_CLOEXEC) != 0) throw DAOException("The database reader cannot be started: " + errnoText());
        ::fcntl(out[0], F_SETPIPE_SZ, ReaderPipeBytes);  // a smaller pipe only costs time
        if (pipe2(err, O_CLOEXEC) != 0) {
            ::close(out[0]);
            ::close(out[1]);
            throw DAOException("The database reader cannot be started: " + errnoText());
        }
        std::vector<QByteArray> argBytes{QFile::encodeName(program)};
        for (const QString& a : args) argBytes.push_back(QFile::encodeName(a));
        std::vector<char*> argv;
        for (QByteArray& a : argBytes) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_ = fork();
        if (pid_ == 0) {
            // Only async-signal-safe calls between fork and exec.
            dup2(out[1], 1);
            dup2(err[1], 2);
            rlimit none{0, 0};
            setrlimit(RLIMIT_CORE, &none);
            // The soft limit stops the reader with SIGXCPU, the hard one a
            // second later for certain.
            rlimit cpu{limits.cpuSeconds, limits.cpuSeconds + 1};
            setrlimit(RLIMIT_CPU, &cpu);
#ifndef __SANITIZE_ADDRESS__  // the address sanitizer reserves far more address space
            rlimit memory{limits.memoryBytes, limits.memoryBytes};
            setrlimit(RLIMIT_AS, &memory);
#endif
            execv(argv[0], argv.data());
            _exit(127);
        }
        ::close(out[1]);
        ::close(err[1]);
        if (pid_ < 0) {
            ::close(out[0]);
            ::close(err[0]);
            throw DAOException("The database reader cannot be started: " + errnoText());
        }
        outFd_ = out[0];
        errFd_ = err[0];
    }
    ~ReaderProcess() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            reap();
        }
        if (outFd_ >= 0) ::close(outFd_);
        if (errFd_ >= 0) ::close(errFd_);
    }

    // Passes standard output to `consume` as it arrives; false on timeout.
    bool pump(int idleTimeoutMs, const std::function<void(const char*, size_t)>& consume) {
        std::vector<char> chunk(ReadChunkBytes);
        while (running()) {
            pollfd fds[2];
            const int n = pollSet(fds);
            int ready = ::poll(fds, nfds_t(n), idleTimeoutMs);
            if (ready < 0 && errno == EINTR) continue;
            if (ready <= 0) return false;
            takeReady(fds, n, chunk, consume);
        }
        return true;
    }

    // Whether its output or error stream is still open.
    bool running() const { return outFd_ >= 0 || errFd_ >= 0; }
    // Its open streams, as entries of a poll set (at most two); how many.
    int pollSet(pollfd* fds) const {
        int n = 0;
        if (outFd_ >= 0) fds[n++] = {outFd_, POLLIN, 0};
        if (errFd_ >= 0) fds[n++] = {errFd_, POLLIN, 0};
        return n;
    }
    // Reads what the entries of pollSet() that poll found ready hold:
    // standard output goes to `consume`, errors are kept.
    void takeReady(const pollfd* fds, int n, std::vector<char>& chunk,
                   const std::function<void(const char*, size_t)>& consume) {
        for (int i = 0; i < n; ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            ssize_t got = ::read(fds[i].fd, chunk.data(), chunk.size());
            if (got < 0 && errno == EINTR) continue;
            const bool isOut = fds[i].fd == outFd_;
            if (got <= 0) {
                ::close(fds[i].fd);
                (isOut ? outFd_ : errFd_) = -1;
            } else if (isOut) {
                consume(chunk.data(), size_t(got));
            } else {
                errors_.append(chunk.data(), size_t(got));
                if (errors_.size() > KeptErrorBytes) errors_.erase(0, errors_.size() - KeptErrorBytes);
            }
        }
    }

    int finish() {
        int status = reap();
        pid_ = -1;
        return status;
    }

    // The reader's own last word, or what stopped it.
    QString failure(int status) const {
        const std::string marker = "zem-jetread: ";
        size_t at = errors_.rfind(marker);
        if (at != std::string::npos) {
            std::string line = errors_.substr(at + marker.size());
            line = line.substr(0, line.find('\n'));
            return QString::fromUtf8(line.data(), qsizetype(line.size()));
        }
        if (WIFSIGNALED(status) && (WTERMSIG(status) == SIGXCPU || WTERMSIG(status) == SIGKILL))
            return "reading it takes too long; the file is damaged";
        if (WIFSIGNALED(status))
            return QString("reading the file failed (the reader stopped on signal %1); the file is damaged")
                .arg(WTERMSIG(status));
        if (WIFEXITED(status) && WEXITSTATUS(status) == 127) return "the database reader program cannot be run";
        return "reading the file failed; the file is damaged";
    }

private:
    static QString errnoText() { return QString::fromLocal8Bit(std::strerror(errno)); }
    int reap() {
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        return status;
    }

    pid_t pid_ = -1;
    int outFd_ = -1;
    int errFd_ = -1;
    std::string errors_;
};

QString describe(const QString& file) { return "'" + file + "'"; }

// One value into `cell`; false (and nothing consumed) when it has not all arrived.
bool decodeCell(StreamDecoder& d, JetCell& cell) {
    if (!d.need(1)) return false;
    const size_t start = d.mark();
    const uint8_t tag = d.u8();
    cell.tag = jetwire::Tag(tag);
    switch (tag) {
    case jetwire::Null: return true;
    case jetwire::Integer:
    case jetwire::Double:
    case jetwire::Date: {
        if (!d.need(8)) break;
        const uint64_t bits = d.u64();
        if (tag == jetwire::Integer)
            cell.integer = int64_t(bits);
        else
            std::memcpy(&cell.real, &bits, 8);
        return true;
    }
    case jetwire::Text:
    case jetwire::Bytes:
        if (!d.blobView(cell.data, cell.size)) break;
        return true;
    default: throw DAOException("the database reader sent data it should not have");
    }
    d.rewind(start);
    return false;
}

// The keys as ascending ranges, "4-9,12".
QString rangesText(QList<int> keys) {
    std::sort(keys.begin(), keys.end());
    QString text;
    for (qsizetype i = 0; i < keys.size();) {
        qsizetype last = i;
        while (last + 1 < keys.size() && qint64(keys[last + 1]) <= qint64(keys[last]) + 1) ++last;
        if (!text.isEmpty()) text += ',';
        text += QString::number(keys[i]);
        if (keys[last] != keys[i]) text += '-' + QString::number(keys[last]);
        i = last + 1;
    }
    return text;
}

// The reader's arguments for the filters; one longer than the system takes
// in an argument is left out (its table is read whole).
QStringList rowArguments(const QList<JetRowFilter>& rows) {
    constexpr qsizetype MaxArgumentBytes = 120 * 1024;
    QStringList arguments;
    for (const JetRowFilter& filter : rows) {
        const QString text = filter.column + '=' + rangesText(filter.keys);
        if (text.size() <= MaxArgumentBytes) arguments << "--rows" << text;
    }
    return arguments;
}

// The reader's arguments for one table.
QStringList tableArguments(const QString& file, const QString& table, const QStringList& wanted,
                           const QList<JetRowFilter>& rows) {
    return QStringList({"table", file, table}) + rowArguments(rows) + wanted;
}

// One table's stream from the reader, decoded as it arrives: the columns
// first, then whole rows.
class TableStream {
public:
    StreamDecoder& bytes() { return d_; }
    bool ended() const { return ended_; }

    // Hands over the columns (once) and every row that has wholly arrived.
    void decode(const std::function<void(const std::vector<JetColumn>&)>& onColumns,
                const std::function<void(const std::vector<JetCell>&)>& onRow) {
        if (!haveColumns_) {
            const size_t start = d_.mark();
            if (!d_.need(8)) return;
            if (!d_.magic()) throw DAOException("the database reader sent data it should not have");
            uint32_t n = d_.u32();
            std::vector<JetColumn> cols;
            for (uint32_t i = 0; i < n; ++i) {
                QByteArray name;
                if (!d_.blob(name) || !d_.need(2)) {
                    d_.rewind(start);
                    return;
                }
                JetColumn column{QString::fromUtf8(name), d_.u8()};
                column.included = d_.u8() != 0;
                cols.push_back(column);
            }
            included_ = size_t(std::count_if(cols.begin(), cols.end(), [](const JetColumn& c) { return c.included; }));
            haveColumns_ = true;
            onColumns(cols);
        }
        while (!ended_ && d_.need(1)) {
            const size_t start = d_.mark();
            const uint8_t mark = d_.u8();
            if (mark == uint8_t(jetwire::EndMark)) {
                ended_ = true;
                break;
            }
            if (mark != uint8_t(jetwire::RowMark)) throw DAOException("the database reader sent data it should not have");
            row_.resize(included_);
            bool complete = true;
            for (size_t c = 0; c < included_ && complete; ++c) complete = decodeCell(d_, row_[c]);
            if (!complete) {
                d_.rewind(start);
                break;
            }
            onRow(row_);
        }
        d_.compact();
    }

private:
    StreamDecoder d_;
    size_t included_ = 0;
    bool haveColumns_ = false;
    bool ended_ = false;
    std::vector<JetCell> row_;
};

// How a table's read ended, as the engine reports a failure.
void checkTableRead(const QString& file, const QString& table, bool done, int status, const ReaderProcess& reader,
                    bool ended) {
    const QString what = "Cannot read table " + table + " of " + describe(file) + ": ";
    if (!done) throw DAOException(what + "reading it takes too long; the file is damaged");
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw DAOException(what + reader.failure(status));
    if (!ended) throw DAOException(what + "the rows end early; the file is damaged");
}

// Where the reader program may be, in the order it is looked for.
QStringList readerCandidates() {
    const QString fromEnv = qEnvironmentVariable("ZEM_JETREAD");
    if (!fromEnv.isEmpty()) return {fromEnv};
    const QString programFolder = QFileInfo(QFile::symLinkTarget("/proc/self/exe")).absolutePath();
    QStringList candidates;
    for (const QString& candidate : {programFolder + QStringLiteral("/" ZEM_JETREAD_FROM_BINDIR),
                                     programFolder + QStringLiteral("/zem-jetread")})
        candidates << QFileInfo(candidate).absoluteFilePath();
#ifdef ZEM_JETREAD_BUILD_PATH
    // Only programs of the build tree use its reader: an installed program
    // that lost its own must fail, not quietly run a stale build.
    if (programFolder.startsWith(QStringLiteral(ZEM_BUILD_TREE "/")))
        candidates << ZEM_JETREAD_BUILD_PATH;
#endif
    return candidates;
}

}  // namespace

QString JetReaderProgram() {
    for (const QString& candidate : readerCandidates())
        if (executable(candidate)) return candidate;
    return {};
}

QString JetReaderUnavailable() {
    for (const QString& candidate : readerCandidates()) {
        const QByteArray path = QFile::encodeName(candidate);
        if (::access(path.constData(), F_OK) != 0 && errno == ENOENT) continue;
        if (::access(path.constData(), X_OK) == 0) continue;
        return "The database engine cannot run its reader program " + candidate + ": " +
               QString::fromLocal8Bit(std::strerror(errno)) + ".";
    }
    return "The database engine is not installed: its reader program zem-jetread was not found.";
}

JetCatalogue ReadJetCatalogue(const QString& program, const QString& file) {
    const ReaderLimits limits = limitsFor(file);
    ReaderProcess reader(program, {"catalogue", file}, limits);
    StreamDecoder d;
    const bool done = reader.pump(limits.idleTimeoutMs, [&](const char* p, size_t n) { d.append(p, n); });
    const int status = reader.finish();
    if (!done) throw DAOException("Cannot open " + describe(file) + ": reading it takes too long; the file is damaged");
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw DAOException("Cannot open " + describe(file) + ": " + reader.failure(status));
    JetCatalogue cat;
    if (!d.need(9) || !d.magic())
        throw DAOException("Cannot open " + describe(file) + ": the database reader gave no answer");
    cat.jetVersion = d.u8();
    const uint32_t count = d.u32();
    const auto incomplete = [&] { return DAOException("Cannot open " + describe(file) + ": the table list is incomplete"); };
    for (uint32_t i = 0; i < count; ++i) {
        QByteArray name;
        if (!d.blob(name) || !d.need(4)) throw incomplete();
        cat.tables << QString::fromUtf8(name);
        std::vector<JetColumn>& columns = cat.columns.emplace_back();
        const uint32_t columnCount = d.u32();
        for (uint32_t c = 0; c < columnCount; ++c) {
            QByteArray column;
            if (!d.blob(column) || !d.need(1)) throw incomplete();
            columns.push_back(JetColumn{QString::fromUtf8(column), d.u8()});
        }
    }
    return cat;
}

void ReadJetTable(const QString& program, const QString& file, const QString& table,
                  const std::function<void(const std::vector<JetColumn>&)>& onColumns,
                  const std::function<void(const std::vector<JetCell>&)>& onRow, const QStringList& wanted,
                  const QList<JetRowFilter>& rows) {
    const ReaderLimits limits = limitsFor(file);
    ReaderProcess reader(program, tableArguments(file, table, wanted, rows), limits);
    TableStream stream;
    const bool done = reader.pump(limits.idleTimeoutMs, [&](const char* p, size_t n) {
        stream.bytes().append(p, n);
        stream.decode(onColumns, onRow);
    });
    const int status = reader.finish();
    checkTableRead(file, table, done, status, reader, stream.ended());
}

// ---- tables read side by side ---------------------------------------------------

namespace {

// What a reader that runs ahead of its table's turn may send before it is
// made to wait: the output of a table read with row filters is small, and a
// large one costs no more than this until its turn.
constexpr size_t ReadAheadBytes = size_t(8) << 20;

qint64 nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

struct JetTableReadAhead::Pending {
    Table table;
    std::unique_ptr<ReaderProcess> reader;  // none: not started yet
    TableStream stream;                     // what it sent and was not handed over
    qint64 quietSinceMs = 0;                // when it last sent anything, or was last waited for
    bool stuck = false;                     // silent for longer than a reader may be
    bool startFailed = false;               // started again at its turn, which says why it cannot be
};

JetTableReadAhead::JetTableReadAhead(const QString& program, const QString& file, const QList<JetRowFilter>& rows,
                                     const std::vector<Table>& plan, int atOnce)
    : program_(program), file_(file), rows_(rows), atOnce_(std::max(1, atOnce)) {
    for (const Table& t : plan) {
        auto p = std::make_unique<Pending>();
        p->table = t;
        pending_.push_back(std::move(p));
    }
    startReaders(0);
}

JetTableReadAhead::~JetTableReadAhead() = default;

void JetTableReadAhead::startReaders(int running) {
    for (const std::unique_ptr<Pending>& p : pending_)
        if (p->reader && p->reader->running()) ++running;
    for (const std::unique_ptr<Pending>& p : pending_) {
        if (running >= atOnce_) return;
        if (p->reader || p->startFailed) continue;
        try {
            p->reader = std::make_unique<ReaderProcess>(
                program_, tableArguments(file_, p->table.name, p->table.wanted, rows_), limitsFor(file_));
            p->quietSinceMs = nowMs();
            ++running;
        } catch (const DAOException&) {
            p->startFailed = true;
        }
    }
}

void JetTableReadAhead::Read(const QString& table, const QStringList& wanted,
                             const std::function<void(const std::vector<JetColumn>&)>& onColumns,
                             const std::function<void(const std::vector<JetCell>&)>& onRow) {
    const auto planned = std::find_if(pending_.begin(), pending_.end(), [&](const std::unique_ptr<Pending>& p) {
        return p->table.name == table && p->table.wanted == wanted;
    });
    if (planned == pending_.end()) {
        ReadJetTable(program_, file_, table, onColumns, onRow, wanted, rows_);
        return;
    }
    pending_.erase(pending_.begin(), planned);  // tables passed over: their readers are stopped
    const std::unique_ptr<Pending> current = std::move(pending_.front());
    pending_.pop_front();
    const ReaderLimits limits = limitsFor(file_);
    if (!current->reader)
        current->reader =
            std::make_unique<ReaderProcess>(program_, tableArguments(file_, table, wanted, rows_), limits);
    startReaders(current->reader->running() ? 1 : 0);
    current->stream.decode(onColumns, onRow);  // what it sent before its turn
    const bool done = pumpUntilEnd(*current, limits.idleTimeoutMs, onColumns, onRow);
    const int status = current->reader->finish();
    checkTableRead(file_, table, done, status, *current->reader, current->stream.ended());
}

bool JetTableReadAhead::pumpUntilEnd(Pending& current, int idleTimeoutMs,
                                     const std::function<void(const std::vector<JetColumn>&)>& onColumns,
                                     const std::function<void(const std::vector<JetCell>&)>& onRow) {
    if (current.stuck) return false;
    current.quietSinceMs = nowMs();
    std::vector<char> chunk(ReadChunkBytes);
    std::vector<Pending*> polled;
    std::vector<pollfd> fds;
    std::vector<int> counts;
    while (current.reader->running()) {
        startReaders(1);  // in the place of those that have ended
        const qint64 now = nowMs();
        polled.assign(1, &current);
        for (const std::unique_ptr<Pending>& p : pending_) {
            if (!p->reader || p->stuck || !p->reader->running()) continue;
            if (p->stream.bytes().available() >= ReadAheadBytes)
                p->quietSinceMs = now;  // waits for its turn; its silence is not its own
            else
                polled.push_back(p.get());
        }
        // Each reader's entries of the poll set follow the one before's.
        fds.clear();
        counts.clear();
        qint64 wait = idleTimeoutMs;
        for (Pending* p : polled) {
            pollfd own[2];
            counts.push_back(p->reader->pollSet(own));
            fds.insert(fds.end(), own, own + counts.back());
            wait = std::min(wait, std::max<qint64>(0, p->quietSinceMs + idleTimeoutMs - now));
        }
        const int ready = ::poll(fds.data(), nfds_t(fds.size()), int(wait));
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return false;
        const qint64 after = nowMs();
        size_t at = 0;
        for (size_t i = 0; i < polled.size(); ++i) {
            Pending& p = *polled[i];
            const pollfd* mine = fds.data() + at;
            at += size_t(counts[i]);
            const bool sent = std::any_of(mine, mine + counts[i], [](const pollfd& f) { return f.revents != 0; });
            if (sent) {
                p.quietSinceMs = after;
                if (&p == &current)
                    p.reader->takeReady(mine, counts[i], chunk, [&](const char* data, size_t n) {
                        p.stream.bytes().append(data, n);
                        p.stream.decode(onColumns, onRow);
                    });
                else
                    p.reader->takeReady(mine, counts[i], chunk,
                                        [&](const char* data, size_t n) { p.stream.bytes().append(data, n); });
            } else if (after - p.quietSinceMs >= idleTimeoutMs) {
                if (&p == &current) return false;
                p.stuck = true;
            }
        }
    }
    return true;
}
