// The message store and the thread database at 1,000, 5,000 and 20,000
// messages (50,000 for the database load), with SQLite (WAL, synchronous=FULL)
// doing the same work on the same bytes in the same run as the bound:
// start-up (every message listed and its thread found; SQLite reads every
// row's id, box, time, size and addresses), storing one message durably, and
// a window of 50 summaries. The store's system calls are counted per stored
// message (stat family, fsync and fdatasync, rename, directory listings).
// Storing one is also measured against the file floor: the system calls the
// store's one-file-per-message layout needs for it, made by the bench alone.
// At the end a table gives each size's times, the ratio to SQLite and the
// slope (log time / log size) from one size to the next. The database load's
// slope, against its bound, is also measured with the sizes loaded in turn
// (BM_ThreadDatabaseLoadSlope), which the machine's load sways far less.
#include "bench/AlternatingRatio.h"
#include "bench/Quick.h"
#include "bench/StoreBenchRig.h"
#include "bench/SyscallCounts.h"
#include "engine/core/base/VXLBigEndian.h"
#include "engine/core/base/VXLByteStream.h"
#include "engine/core/platform/VXLPlatformFileStore.h"
#include "engine/core/platform/VXLPlatformMessageStore.h"
#include "engine/files/VXLFileStoreManager.h"
#include "engine/messaging/store/MessageStoreManager.h"
#include "engine/messaging/store/VXLHeaderBlock.h"
#include "engine/messaging/store/VXLMessageSummary.h"
#include "engine/messaging/store/VXLStoredMessageRead.h"
#include "engine/messaging/threads/VXLThreadDB.h"
#include "engine/transport/mime/VXLMultipartBody.h"
#include "platform/kernel/DeviceRoot.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <numeric>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

struct CallSnapshot {
    long stats = 0, syncs = 0, renames = 0, listings = 0;
    static CallSnapshot now() { return {gCalls.stats, gCalls.syncs, gCalls.renames, gCalls.listings}; }
};

void reportCalls(benchmark::State& state, const CallSnapshot& before, std::int64_t messages)
{
    const CallSnapshot after = CallSnapshot::now();
    const double n = static_cast<double>(messages);
    state.counters["stat"] = static_cast<double>(after.stats - before.stats) / n;
    state.counters["fsync"] = static_cast<double>(after.syncs - before.syncs) / n;
    state.counters["rename"] = static_cast<double>(after.renames - before.renames) / n;
    state.counters["listing"] = static_cast<double>(after.listings - before.listings) / n;
}

// ---------------------------------------------------------------- the stores

constexpr int kMessagesPerThread = 10;
constexpr int kWindow = 50;
constexpr std::uint32_t kFirstTime = 1699000000u;
// The template's sender and time, patched per message in place (same lengths).
constexpr const char* kTemplateSender = "+15559999999";
constexpr const char* kTemplateTime = "1698999999";

std::string senderOf(int thread)
{
    return "+1555" + std::to_string(1000000 + thread);
}

// A store manager over the current device root's message store, started.
struct Store : StoreBenchRig {
    explicit Store(bool reconcile = false, bool saved = false)
        : StoreBenchRig(reconcile, saved, 1000000, 1800000000u)
    {
    }
};

CVXLEntityRef part(const char* type, std::size_t size)
{
    return storeBenchPart(type, size);
}

void fillPreview(CVXLMessage& message, const std::string& sender, const std::string& time)
{
    message.addHeader("X-QV-From-Address", sender.c_str());
    message.addHeader("X-QV-To-Address-List", "5551111;ann@example.com");
    message.addHeader("X-QV-Message-Sent-Time", time.c_str());
    message.addHeader("X-QV-Image-Count", "1");
    message.addHeader("X-QV-MessageText-Summary", "A short text of the message");
    message.setBody(part("text/plain", 120));
}

// Stores a preview and then the whole message over it; the new id.
CVXLString storeOne(Store& store, const std::string& sender, const std::string& time, bool whole)
{
    CVXLMessage message;
    fillPreview(message, sender, time);
    CStoreMessageRequest first(90);
    first.message = &message;
    store.send(first);
    if (!whole)
        return first.messageId;
    auto* body = new CVXLMultipartBody;
    body->appendPart(part("application/smil", 300));
    body->appendPart(part("image/jpeg", 1200));
    CVXLMessage rest;
    rest.setBody(CVXLEntityRef(body));
    CStoreMessageRequest append(91);
    append.messageId = first.messageId;
    append.fullMessage = 1;
    append.message = &rest;
    store.send(append);
    return first.messageId;
}

std::string baseFolder()
{
    static const std::string base = [] {
        useBenchDeviceRoot();
        return benchFolder();
    }();
    return base;
}

std::string readHostFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeHostFile(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void replaceAll(std::string& bytes, const std::string& from, const std::string& to)
{
    for (std::size_t at = bytes.find(from); at != std::string::npos; at = bytes.find(from, at + to.size()))
        bytes.replace(at, from.size(), to);
}

std::string hostStoreFolder()
{
    std::string host;
    tessel::kernel::mapPhonePath(CVXLPlatformMessageStore().folder().c_str(), &host);
    return host;
}

// The bytes of one stored message (summary, body, totals, headers, two
// parts), made by the store itself under the template's sender and time.
const std::string& templateFile()
{
    static const std::string bytes = [] {
        tessel::kernel::setDeviceRoot(baseFolder() + "/template");
        Store store;
        const CVXLString id = storeOne(store, kTemplateSender, kTemplateTime, true);
        return readHostFile(hostStoreFolder() + "/" + id.c_str());
    }();
    return bytes;
}

struct Row {
    std::string id;
    std::string sender;
    std::uint32_t time;
    std::string bytes;
};

Row rowOf(int n, int messages)
{
    Row row;
    row.time = kFirstTime + static_cast<std::uint32_t>(n);
    row.id = "i" + std::to_string(row.time) + "_0";
    row.sender = senderOf(n % (messages / kMessagesPerThread));
    row.bytes = templateFile();
    replaceAll(row.bytes, kTemplateSender, row.sender);
    replaceAll(row.bytes, kTemplateTime, std::to_string(row.time));
    return row;
}

// The device root of a Tessel store of n messages; made on first use by
// writing the store's own bytes, patched per message, under fresh ids.
void useTesselStore(int messages)
{
    static std::set<int> made;
    const std::string root = baseFolder() + "/tessel-" + std::to_string(messages);
    const std::string& bytes = templateFile();
    (void)bytes;
    tessel::kernel::setDeviceRoot(root);
    if (!made.insert(messages).second)
        return;
    const std::string folder = hostStoreFolder();
    tessel::kernel::makeHostFolders(folder);
    for (int n = 0; n < messages; ++n) {
        const Row row = rowOf(n, messages);
        writeHostFile(folder + "/" + row.id, row.bytes);
    }
    // The indexes written and the thread database saved.
    Store settle(true, true);
}

struct Sqlite {
    sqlite3* db = nullptr;

    explicit Sqlite(const std::string& path)
    {
        if (sqlite3_open(path.c_str(), &db) != SQLITE_OK)
            std::abort();
        exec("PRAGMA journal_mode=WAL");
        exec("PRAGMA synchronous=FULL");
    }
    ~Sqlite() { sqlite3_close(db); }
    void exec(const char* sql)
    {
        if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            std::abort();
    }
    sqlite3_stmt* prepare(const char* sql)
    {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK)
            std::abort();
        return statement;
    }
    // The summary is the file's first segment; the row keeps the whole file
    // beside it.
    bool insert(sqlite3_stmt* statement, const Row& row)
    {
        const std::uint32_t summaryLength = 8 + vxlBytesBE(row.bytes, 0) + vxlBytesBE(row.bytes, 4);
        sqlite3_reset(statement);
        sqlite3_bind_text(statement, 1, row.id.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(statement, 2, 0);
        sqlite3_bind_int64(statement, 3, row.time);
        sqlite3_bind_int64(statement, 4, static_cast<sqlite3_int64>(row.bytes.size()));
        sqlite3_bind_text(statement, 5, row.sender.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(statement, 6, "5551111;ann@example.com", -1, SQLITE_STATIC);
        sqlite3_bind_blob(statement, 7, row.bytes.data(), static_cast<int>(summaryLength), SQLITE_TRANSIENT);
        sqlite3_bind_blob(
            statement, 8, row.bytes.data(), static_cast<int>(row.bytes.size()), SQLITE_TRANSIENT);
        return sqlite3_step(statement) == SQLITE_DONE;
    }
    static std::uint32_t vxlBytesBE(const std::string& bytes, std::size_t at)
    {
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < 4; ++i)
            value = value << 8 | static_cast<std::uint8_t>(bytes[at + i]);
        return value;
    }
};

constexpr const char* kInsert = "INSERT INTO messages VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)";

std::string sqlitePath(int messages)
{
    static std::set<int> made;
    const std::string path = baseFolder() + "/sqlite-" + std::to_string(messages) + ".db";
    if (!made.insert(messages).second)
        return path;
    Sqlite fill(path);
    fill.exec("CREATE TABLE messages (id TEXT PRIMARY KEY, box INTEGER, time INTEGER, size INTEGER,"
              " sender TEXT, recipients TEXT, summary BLOB, data BLOB)");
    fill.exec("CREATE INDEX by_box_time ON messages (box, time)");
    fill.exec("BEGIN");
    sqlite3_stmt* insert = fill.prepare(kInsert);
    for (int n = 0; n < messages; ++n) {
        if (!fill.insert(insert, rowOf(n, messages)))
            std::abort();
    }
    sqlite3_finalize(insert);
    fill.exec("COMMIT");
    return path;
}

// ---------------------------------------------------------------- start-up

// Start-up with the thread database's file (arg 1) or without it.
void BM_TesselStartUp(benchmark::State& state)
{
    const int messages = static_cast<int>(state.range(0));
    const bool saved = state.range(1) != 0;
    useTesselStore(messages);
    for (auto _ : state) {
        auto started = std::make_unique<Store>(true, saved);
        const CMessageStoreManager& manager = started->manager;
        if (!manager.loaded() || manager.boxCount(0) != static_cast<std::uint32_t>(messages)
            || started->threads.messageCount() != static_cast<std::uint32_t>(messages)
            || started->threads.shownCount() != static_cast<std::uint32_t>(messages / kMessagesPerThread)) {
            state.SkipWithError("the store did not load whole");
            return;
        }
        // The stop saves the database: not part of the start.
        state.PauseTiming();
        started.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * messages);
}

void BM_SqliteStartUp(benchmark::State& state)
{
    const int messages = static_cast<int>(state.range(0));
    const std::string path = sqlitePath(messages);
    for (auto _ : state) {
        Sqlite db(path);
        sqlite3_stmt* rows = db.prepare("SELECT id, box, time, size, sender, recipients FROM messages");
        std::map<std::string, std::vector<std::string>> threads;
        int count = 0;
        while (sqlite3_step(rows) == SQLITE_ROW) {
            const auto* id = reinterpret_cast<const char*>(sqlite3_column_text(rows, 0));
            benchmark::DoNotOptimize(
                sqlite3_column_int(rows, 1) + sqlite3_column_int64(rows, 2) + sqlite3_column_int64(rows, 3));
            threads[reinterpret_cast<const char*>(sqlite3_column_text(rows, 4))].emplace_back(id);
            benchmark::DoNotOptimize(sqlite3_column_text(rows, 5));
            ++count;
        }
        sqlite3_finalize(rows);
        if (count != messages || threads.size() != static_cast<std::size_t>(messages / kMessagesPerThread)) {
            state.SkipWithError("the table did not read whole");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * messages);
}

// ---------------------------------------------------------------- storing one

constexpr int kStores = 40;

void BM_TesselStoreOne(benchmark::State& state)
{
    const int messages = static_cast<int>(state.range(0));
    useTesselStore(messages);
    Store store;
    int n = 0;
    const CallSnapshot before = CallSnapshot::now();
    for (auto _ : state) {
        const CVXLString id
            = storeOne(store, senderOf(n % 50), std::to_string(kFirstTime + messages + n), false);
        ++n;
        if (!id.length()) {
            state.SkipWithError("not stored");
            return;
        }
    }
    reportCalls(state, before, state.iterations());
    state.SetItemsProcessed(state.iterations());
}

// The bytes the store writes for one preview.
std::string previewBytes(int messages)
{
    useTesselStore(messages);
    Store store;
    const CVXLString id = storeOne(store, senderOf(1), std::to_string(kFirstTime), false);
    const std::string preview = readHostFile(hostStoreFolder() + "/" + id.c_str());
    CStoreDeleteRequest drop(92);
    drop.messageId = id;
    store.send(drop);
    return preview;
}

// The bytes the store wrote for one preview, inserted as one durable row.
void BM_SqliteStoreOne(benchmark::State& state)
{
    const int messages = static_cast<int>(state.range(0));
    const std::string path = sqlitePath(messages);
    const std::string preview = previewBytes(messages);
    Sqlite db(path);
    sqlite3_stmt* insert = db.prepare(kInsert);
    int n = 0;
    const CallSnapshot before = CallSnapshot::now();
    for (auto _ : state) {
        Row row {"i" + std::to_string(1800000000 + messages * 10 + n++) + "_0", senderOf(n % 50),
            kFirstTime + static_cast<std::uint32_t>(n), preview};
        if (!db.insert(insert, row)) {
            state.SkipWithError("not inserted");
            return;
        }
    }
    reportCalls(state, before, state.iterations());
    sqlite3_finalize(insert);
    state.SetItemsProcessed(state.iterations());
}

// One preview stored by the store and inserted as one durable row by SQLite,
// for the benchmarks that run them in turn; stored() is false from the first
// that failed.
class StoreOneSides {
public:
    // Row ids are made from rowIds up, apart from every other benchmark's.
    StoreOneSides(int messages, int rowIds)
        : messages_(messages)
        , rowIds_(rowIds)
        , preview_(previewBytes(messages))
        , db_(sqlitePath(messages))
        , insert_(db_.prepare(kInsert))
    {
        useTesselStore(messages);
        store_.emplace();
    }
    ~StoreOneSides() { sqlite3_finalize(insert_); }
    StoreOneSides(const StoreOneSides&) = delete;
    StoreOneSides& operator=(const StoreOneSides&) = delete;

    std::size_t tessel()
    {
        const CVXLString id
            = storeOne(*store_, senderOf(n_ % 50), std::to_string(kFirstTime + messages_ + n_), false);
        stored_ = stored_ && id.length() > 0;
        return id.length();
    }
    // The last of an iteration's works: it moves on to the next message.
    int sqlite()
    {
        Row row {"i" + std::to_string(rowIds_ + messages_ * 10 + n_) + "_0", senderOf(n_ % 50),
            kFirstTime + static_cast<std::uint32_t>(n_), preview_};
        ++n_;
        stored_ = db_.insert(insert_, row) && stored_;
        return n_;
    }
    int count() const { return n_; }
    const std::string& preview() const { return preview_; }
    bool stored() const { return stored_; }
    void failed() { stored_ = false; }

private:
    int messages_;
    int rowIds_;
    std::string preview_;
    Sqlite db_;
    sqlite3_stmt* insert_;
    std::optional<Store> store_;
    int n_ = 0;
    bool stored_ = true;
};

// A message stored and its bytes inserted as one durable row in turn in
// every iteration, so the disk's load, which swings widely on a shared
// machine, weighs on both alike: how many times longer the store took.
void BM_StoreOneToSqlite(benchmark::State& state)
{
    StoreOneSides sides(static_cast<int>(state.range(0)), 1900000000);
    state.counters["tessel_per_sqlite"] = alternatingRatio(
        state, [&] { return sides.tessel(); }, [&] { return sides.sqlite(); });
    if (!sides.stored())
        state.SkipWithError("not stored");
}

// What storing one preview needs of the disk in the store's layout, one file
// per message, with no engine: its id appended to a list of new ids and
// synced, its bytes written under a temporary name and synced, the rename,
// and the folder synced. The files sit in the store's own folder, so both
// add to a folder of the same size; their names begin with "." and the
// store's listings pass them by.
//
// The entry and the bytes need only both be on the disk before the name, so
// `storeSyncingAtOnce` syncs the two at the same time, the entry's from a
// second thread: the least any ordering of these three syncs can take.
class FileFloor {
public:
    explicit FileFloor(const std::string& folder)
        : folder_(folder)
        , dir_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
        , newIds_(::open((folder + "/.floor.new").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644))
        , syncer_([this] { syncEntries(); })
    {
    }
    ~FileFloor()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ending_ = true;
        }
        wake_.notify_all();
        syncer_.join();
        ::close(newIds_);
        ::close(dir_);
    }
    FileFloor(const FileFloor&) = delete;
    FileFloor& operator=(const FileFloor&) = delete;

    bool store(const std::string& id, const std::string& bytes)
    {
        return appendEntry(id) && ::fdatasync(newIds_) == 0
            && putFile(id, bytes, [](int fd) { return ::fsync(fd) == 0; }) && nameOnDisk();
    }

    bool storeSyncingAtOnce(const std::string& id, const std::string& bytes)
    {
        if (!appendEntry(id))
            return false;
        const bool put = putFile(id, bytes, [this](int fd) {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                entryAsked_ = true;
            }
            wake_.notify_all();
            const bool synced = ::fsync(fd) == 0;
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] { return !entryAsked_; });
            return synced && entrySynced_;
        });
        return put && nameOnDisk();
    }

private:
    bool appendEntry(const std::string& id)
    {
        const std::string entry = id + '\0';
        return ::write(newIds_, entry.data(), entry.size()) == static_cast<ssize_t>(entry.size());
    }

    // The bytes under a temporary name, synced by sync, then renamed.
    template <typename Sync> bool putFile(const std::string& id, const std::string& bytes, const Sync& sync)
    {
        name_ = folder_ + "/.floor-" + id;
        const std::string temporary = name_ + ".tmp";
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0)
            return false;
        bool ok = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
        ok = sync(fd) && ok;
        ok = ::close(fd) == 0 && ok;
        return ok && ::rename(temporary.c_str(), name_.c_str()) == 0;
    }

    bool nameOnDisk() { return ::fsync(dir_) == 0; }

    void syncEntries()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return entryAsked_ || ending_; });
            if (ending_)
                return;
            lock.unlock();
            const bool synced = ::fdatasync(newIds_) == 0;
            lock.lock();
            entrySynced_ = synced;
            entryAsked_ = false;
            wake_.notify_all();
        }
    }

    std::string folder_;
    std::string name_;
    int dir_;
    int newIds_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool entryAsked_ = false;
    bool entrySynced_ = false;
    bool ending_ = false;
    std::thread syncer_;
};

// The store, the file floor, SQLite and the floor syncing at once in turn in
// every iteration, on the same preview bytes: how much of the store's time is
// the engine's own, and how far the one-file-per-message layout itself
// stands from SQLite, in the store's order and in the quickest.
void BM_StoreOneToFileFloor(benchmark::State& state)
{
    const int messages = static_cast<int>(state.range(0));
    StoreOneSides sides(messages, 2000000000);
    FileFloor floor(hostStoreFolder());
    const auto times = alternatingTimes(
        state, [&] { return sides.tessel(); },
        [&] {
            const std::string id = "f" + std::to_string(messages) + "_" + std::to_string(sides.count());
            if (!floor.store(id, sides.preview()))
                sides.failed();
            return id.size();
        },
        [&] { return sides.sqlite(); },
        [&] {
            const std::string id = "g" + std::to_string(messages) + "_" + std::to_string(sides.count());
            if (!floor.storeSyncingAtOnce(id, sides.preview()))
                sides.failed();
            return id.size();
        });
    if (!sides.stored())
        state.SkipWithError("not stored");
    const auto ratio = [&](std::size_t a, std::size_t b) {
        return static_cast<double>(times[a].count()) / static_cast<double>(times[b].count());
    };
    state.counters["tessel_per_floor"] = ratio(0, 1);
    state.counters["floor_per_sqlite"] = ratio(1, 2);
    state.counters["tessel_per_sqlite"] = ratio(0, 2);
    state.counters["at_once_per_sqlite"] = ratio(3, 2);
}

// ---------------------------------------------------------------- window

void BM_TesselWindow(benchmark::State& state)
{
    const int messages = static_cast<int>(state.range(0));
    useTesselStore(messages);
    Store started;
    for (auto _ : state) {
        if (!started.readSummaryWindow(kWindow)) {
            state.SkipWithError("the window is short");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * kWindow);
}

// SQLite's rows of the store's window, newest first from the 100th: each
// row's id and one column of its bytes.
class SqliteWindowRows {
public:
    SqliteWindowRows(int messages, const std::string& column)
        : db_(sqlitePath(messages))
        , window_(db_.prepare(
              ("SELECT id, " + column + " FROM messages WHERE box = 0 ORDER BY time DESC LIMIT ?1 OFFSET 100")
                  .c_str()))
    {
    }
    ~SqliteWindowRows() { sqlite3_finalize(window_); }
    SqliteWindowRows(const SqliteWindowRows&) = delete;
    SqliteWindowRows& operator=(const SqliteWindowRows&) = delete;

protected:
    void restart()
    {
        sqlite3_reset(window_);
        sqlite3_bind_int(window_, 1, kWindow);
    }
    // False past the last row.
    bool next() { return sqlite3_step(window_) == SQLITE_ROW; }
    const char* id() const { return reinterpret_cast<const char*>(sqlite3_column_text(window_, 0)); }
    const std::uint8_t* bytes() const
    {
        return static_cast<const std::uint8_t*>(sqlite3_column_blob(window_, 1));
    }
    std::uint32_t length() const { return static_cast<std::uint32_t>(sqlite3_column_bytes(window_, 1)); }

private:
    Sqlite db_;
    sqlite3_stmt* window_;
};

// The same rows as the store's window and the same work on each: the first four segments of the row's bytes
// (summary, body headers, totals, message headers) read by the store's own header block reader, the body's
// locator made, and the same summary record filled.
class SqliteWindow : public SqliteWindowRows {
public:
    explicit SqliteWindow(int messages)
        : SqliteWindowRows(messages, "data")
    {
    }

    // False when the window is short; each record's fields go into `seen`
    // when given.
    bool read(std::vector<std::string>* seen = nullptr)
    {
        restart();
        int count = 0;
        while (next()) {
            CVXLStoredMessageRead read;
            read.messageId = id();
            if (!fillRead(bytes(), length(), read))
                return false;
            CVXLMessageSummary summary;
            summary.fill(read, kStoreBenchNow);
            benchmark::DoNotOptimize(summary.getTotalMediaParts());
            if (seen)
                seen->push_back(storeBenchFields(summary));
            ++count;
        }
        return count == kWindow;
    }

private:
    // Segments 0 to 3 into the maps a read of mode 4 fills.
    static bool fillRead(const std::uint8_t* data, std::uint32_t length, CVXLStoredMessageRead& read)
    {
        std::uint32_t ends[4] = {};
        std::uint32_t at = 0;
        for (std::uint32_t& end : ends) {
            if (length - at < 8)
                return false;
            const std::uint64_t rest
                = static_cast<std::uint64_t>(vxlUInt32BEAt(data + at)) + vxlUInt32BEAt(data + at + 4);
            if (rest > length - at - 8)
                return false;
            at += 8 + static_cast<std::uint32_t>(rest);
            end = at;
        }
        CVXLByteBuffer head;
        head.append(data, at);
        CVXLHeaderMap* targets[4] = {&read.summary, &read.content, &read.totals, &read.message};
        std::uint32_t from = 0;
        for (std::uint32_t i = 0; i < 4; ++i) {
            const std::uint32_t headers = vxlUInt32BEAt(data + from);
            CVXLHeaderBlock::read(head, from + 8, headers, *targets[i]);
            const std::uint32_t body = vxlUInt32BEAt(data + from + 4);
            if (i == 1 && body) {
                read.bodyLocator = read.messageId;
                read.bodyLocator += "|";
                read.bodyLocator.appendNumber(from + 8 + headers, 10, false);
                read.bodyLocator += "|";
                read.bodyLocator.appendNumber(body, 10, false);
                read.bodyLength = body;
            }
            from = ends[i];
        }
        return true;
    }
};

// One of SQLite's windows read again and again.
template <typename Window> void readSqliteWindows(benchmark::State& state)
{
    Window window(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        if (!window.read()) {
            state.SkipWithError("the window is short");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * kWindow);
}

void BM_SqliteWindow(benchmark::State& state)
{
    readSqliteWindows<SqliteWindow>(state);
}

// Less than the store's work: only each row's summary segment, its header
// block read and one value looked up (no other segment, no record filled).
class SqliteSummarySegments : public SqliteWindowRows {
public:
    explicit SqliteSummarySegments(int messages)
        : SqliteWindowRows(messages, "summary")
    {
    }

    // False when the window is short.
    bool read()
    {
        restart();
        int count = 0;
        while (next()) {
            CVXLByteBuffer summary;
            summary.append(bytes(), length());
            CVXLHeaderMap headers;
            CVXLHeaderBlock::read(
                summary, 8, Sqlite::vxlBytesBE(std::string(bytes(), bytes() + 4), 0), headers);
            benchmark::DoNotOptimize(headers.value("X-QV-From-Address").length());
            ++count;
        }
        return count == kWindow;
    }
};

void BM_SqliteSummarySegmentWindow(benchmark::State& state)
{
    readSqliteWindows<SqliteSummarySegments>(state);
}

// The store's window and one of SQLite's in turn in every iteration: how
// many times longer the store took.
template <typename Bound> void alternateWindows(benchmark::State& state, Store& started, Bound& bound)
{
    bool whole = true;
    state.counters["tessel_per_sqlite"] = alternatingRatio(
        state,
        [&] {
            whole = started.readSummaryWindow(kWindow) && whole;
            return whole;
        },
        [&] {
            whole = bound.read() && whole;
            return whole;
        });
    if (!whole)
        state.SkipWithError("the window is short");
}

// Against the same work, after both windows are seen to give the same rows
// with the same fields.
void BM_WindowToSqlite(benchmark::State& state)
{
    const int messages = static_cast<int>(state.range(0));
    SqliteWindow bound(messages);
    useTesselStore(messages);
    Store started;
    std::vector<std::string> ours, theirs;
    if (!started.readSummaryWindow(kWindow, &ours) || !bound.read(&theirs) || ours != theirs) {
        state.SkipWithError("the windows differ");
        return;
    }
    alternateWindows(state, started, bound);
}

// Against SQLite's summary segments alone: less work than the store's.
void BM_WindowToSqliteSummarySegments(benchmark::State& state)
{
    const int messages = static_cast<int>(state.range(0));
    SqliteSummarySegments bound(messages);
    useTesselStore(messages);
    Store started;
    alternateWindows(state, started, bound);
}

// ---------------------------------------------------------------- thread database

// A database image in the stored format: each message in its sender's thread
// and the next one's.
CVXLByteBuffer databaseImage(int messages)
{
    const int threads = messages / kMessagesPerThread;
    CVXLByteStream s;
    s.writeUInt32(CVXLThreadDB::kVersion);
    s.writeUInt32(0);
    s.writeUInt32(static_cast<std::uint32_t>(threads));
    for (int t = 0; t < threads; ++t) {
        s.writeString(senderOf(t).c_str());
        s.writeString(("Contact " + std::to_string(t)).c_str());
        s.writeBool(false);
        s.writeUInt32(0);
    }
    s.writeUInt32(static_cast<std::uint32_t>(messages));
    for (int m = 0; m < messages; ++m) {
        const int thread = m % threads;
        s.writeString(("i" + std::to_string(kFirstTime + m) + "_0").c_str());
        s.writeBool(false);
        s.writeBool(false);
        // Arrival order is not time order: the newest come first.
        s.writeUInt32(kFirstTime + static_cast<std::uint32_t>(messages - m));
        s.writeString(senderOf(thread).c_str());
        s.writeUInt32(2);
        s.writeString(senderOf(thread).c_str());
        s.writeString(senderOf((thread + 1) % threads).c_str());
        s.writeBool(true);
        s.writeBool(true);
    }
    return CVXLByteBuffer(s);
}

void BM_ThreadDatabaseLoad(benchmark::State& state)
{
    const int messages = static_cast<int>(state.range(0));
    const CVXLByteBuffer image = databaseImage(messages);
    for (auto _ : state) {
        CVXLThreadDB db;
        if (!db.parse(image) || db.messageCount() != static_cast<std::uint32_t>(messages)) {
            state.SkipWithError("the image did not load");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * messages);
}

// The three sizes loaded in turn in every iteration, so the load on the
// machine weighs on all alike, each timed on the thread's processor clock:
// the slope from 5,000 to 50,000 messages, and from one size to the next,
// from each size's median round against the bound of 1.1 (from 5,000 to
// 50,000 also from the mean); beside them each load's page faults, and how far
// the resident size grew from the second round of loads to the last.
// The calling thread's page faults so far.
long threadPageFaults()
{
    rusage usage {};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

// The process's resident size now, in KiB; 0 when unknown. Read without the
// heap, whose layout between the loads it must not change.
long residentKb()
{
    char text[128] = {};
    const int fd = open("/proc/self/statm", O_RDONLY);
    if (fd < 0)
        return 0;
    const ssize_t length = read(fd, text, sizeof text - 1);
    close(fd);
    long pages = 0;
    long resident = 0;
    if (length <= 0 || std::sscanf(text, "%ld %ld", &pages, &resident) != 2)
        return 0;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

void BM_ThreadDatabaseLoadSlope(benchmark::State& state)
{
    constexpr int kSizes[] = {5000, 20000, 50000};
    const CVXLByteBuffer images[]
        = {databaseImage(kSizes[0]), databaseImage(kSizes[1]), databaseImage(kSizes[2])};
    bool loaded = true;
    long faults[3] = {};
    // Resident after the second round of loads (the first leaves the heap
    // grown to hold the largest) and after the last: what a load keeps grows it.
    int rounds = 0;
    long firstResident = 0;
    long lastResident = 0;
    auto load = [&](int at) {
        return [&, at] {
            const long before = threadPageFaults();
            {
                CVXLThreadDB db;
                loaded = loaded && db.parse(images[at])
                    && db.messageCount() == static_cast<std::uint32_t>(kSizes[at]);
            }
            faults[at] += threadPageFaults() - before;
            if (at == 2) {
                lastResident = residentKb();
                firstResident = ++rounds <= 2 ? lastResident : firstResident;
            }
            return loaded;
        };
    };
    const auto timed = alternatingRounds<ThreadCpuClock>(state, load(0), load(1), load(2));
    if (!loaded || timed.empty()) {
        state.SkipWithError("an image did not load");
        return;
    }
    // Each size's median round, and its mean over all of them: the first
    // rounds also fault in the pages the heap grows by (and glibc moves the
    // largest block from a mapping of its own onto the heap in the second),
    // which the mean spreads over the sizes unevenly; a busy machine's spells
    // sway it too. The median is the load as it runs once the heap holds it.
    double median[3];
    double mean[3];
    for (int at = 0; at < 3; ++at) {
        std::vector<double> ms;
        for (const auto& round : timed)
            ms.push_back(std::chrono::duration<double, std::milli>(round[at]).count());
        std::sort(ms.begin(), ms.end());
        median[at] = ms[ms.size() / 2];
        mean[at] = std::accumulate(ms.begin(), ms.end(), 0.0) / static_cast<double>(ms.size());
    }
    const auto slope = [&](const double* ms, int from, int to) {
        return std::log(ms[to] / ms[from]) / std::log(static_cast<double>(kSizes[to]) / kSizes[from]);
    };
    state.counters["slope_5k_50k"] = slope(median, 0, 2);
    state.counters["slope_5k_20k"] = slope(median, 0, 1);
    state.counters["slope_20k_50k"] = slope(median, 1, 2);
    state.counters["slope_5k_50k_mean"] = slope(mean, 0, 2);
    state.counters["slope_bound"] = 1.1;
    state.counters["resident_growth_kb"] = static_cast<double>(lastResident - firstResident);
    for (int at = 0; at < 3; ++at) {
        const std::string size = std::to_string(kSizes[at] / 1000) + "k";
        state.counters["ms_" + size] = median[at];
        state.counters["ms_mean_" + size] = mean[at];
        state.counters["faults_" + size]
            = static_cast<double>(faults[at]) / static_cast<double>(timed.size());
    }
}

BENCHMARK(BM_TesselStartUp)
    ->ArgsProduct({{1000, 5000, 20000}, {1, 0}})
    ->Iterations(benchCount<benchmark::IterationCount>(10, 2))
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SqliteStartUp)
    ->Arg(1000)
    ->Arg(5000)
    ->Arg(20000)
    ->Iterations(benchCount<benchmark::IterationCount>(10, 2))
    ->Unit(benchmark::kMillisecond);
// The windows run before the stores grow: storing one adds messages newer
// than all the others to the store and older ones to the table, and the two
// windows would no longer read the same rows.
BENCHMARK(BM_TesselWindow)
    ->Arg(1000)
    ->Arg(5000)
    ->Arg(20000)
    ->Iterations(benchCount<benchmark::IterationCount>(20, 2))
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SqliteWindow)
    ->Arg(1000)
    ->Arg(5000)
    ->Arg(20000)
    ->Iterations(benchCount<benchmark::IterationCount>(20, 2))
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SqliteSummarySegmentWindow)
    ->Arg(1000)
    ->Arg(5000)
    ->Arg(20000)
    ->Iterations(benchCount<benchmark::IterationCount>(20, 2))
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WindowToSqlite)
    ->Arg(1000)
    ->Arg(5000)
    ->Arg(20000)
    ->Iterations(benchCount<benchmark::IterationCount>(200, 2));
BENCHMARK(BM_WindowToSqliteSummarySegments)
    ->Arg(1000)
    ->Arg(5000)
    ->Arg(20000)
    ->Iterations(benchCount<benchmark::IterationCount>(200, 2));
BENCHMARK(BM_TesselStoreOne)
    ->Arg(1000)
    ->Arg(5000)
    ->Arg(20000)
    ->Iterations(benchCount<benchmark::IterationCount>(kStores, 2))
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SqliteStoreOne)
    ->Arg(1000)
    ->Arg(5000)
    ->Arg(20000)
    ->Iterations(benchCount<benchmark::IterationCount>(kStores, 2))
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StoreOneToSqlite)
    ->Arg(1000)
    ->Arg(5000)
    ->Arg(20000)
    ->Iterations(benchCount<benchmark::IterationCount>(100, 2));
BENCHMARK(BM_StoreOneToFileFloor)
    ->Arg(1000)
    ->Arg(5000)
    ->Arg(20000)
    ->Iterations(benchCount<benchmark::IterationCount>(100, 2));
BENCHMARK(BM_ThreadDatabaseLoad)
    ->Arg(5000)
    ->Arg(20000)
    ->Arg(50000)
    ->Iterations(benchCount<benchmark::IterationCount>(10, 2))
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ThreadDatabaseLoadSlope)
    ->Iterations(benchCount<benchmark::IterationCount>(30, 2))
    ->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------- the table

// Keeps every run's time per iteration, by name and size, for the table.
class TableReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // The slope's benchmark, of no size, gives its figures as counters.
            if (run.error_occurred || run.run_type != Run::RT_Iteration || run.run_name.args.empty())
                continue;
            // "SIZE" or "SIZE/SAVED": the second number names a variant.
            std::string name = run.run_name.function_name;
            const std::string& args = run.run_name.args;
            const std::size_t slash = args.find('/');
            if (slash != std::string::npos)
                name += args.substr(slash + 1) == "1" ? "" : "Rebuild";
            ms[name][std::stoi(args)] = run.GetAdjustedRealTime();
        }
    }
    std::map<std::string, std::map<int, double>> ms;
};

void printTable(TableReporter& reporter)
{
    std::printf(
        "\n%-18s %7s %12s %12s %7s %7s\n", "work", "size", "tessel ms", "sqlite ms", "ratio", "slope");
    const std::pair<const char*, const char*> works[] = {{"StartUp", "StartUp"},
        {"StartUpRebuild", "StartUp"}, {"StoreOne", "StoreOne"}, {"Window", "Window"}};
    for (const auto& [work, bound] : works) {
        const auto& tessel = reporter.ms[std::string("BM_Tessel") + work];
        const auto& sqlite = reporter.ms[std::string("BM_Sqlite") + bound];
        const std::pair<int, double>* previous = nullptr;
        std::pair<int, double> last;
        for (const auto& entry : tessel) {
            const auto bound = sqlite.find(entry.first);
            const double other = bound == sqlite.end() ? NAN : bound->second;
            const double slope = previous
                ? std::log(entry.second / previous->second) / std::log(double(entry.first) / previous->first)
                : NAN;
            std::printf("%-18s %7d %12.3f %12.3f %7.2f %7.2f\n", work, entry.first, entry.second, other,
                entry.second / other, slope);
            last = entry;
            previous = &last;
        }
    }
    const std::pair<int, double>* previous = nullptr;
    std::pair<int, double> last;
    for (const auto& entry : reporter.ms["BM_ThreadDatabaseLoad"]) {
        const double slope = previous
            ? std::log(entry.second / previous->second) / std::log(double(entry.first) / previous->first)
            : NAN;
        std::printf(
            "%-18s %7d %12.3f %12s %7s %7.2f\n", "ThreadDbLoad", entry.first, entry.second, "-", "-", slope);
        last = entry;
        previous = &last;
    }
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    TableReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printTable(reporter);
    benchmark::Shutdown();
    return 0;
}
