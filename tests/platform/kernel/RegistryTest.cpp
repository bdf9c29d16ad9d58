/*
 * Tests the registry, which stores typed raw values per hive in a text file under registry/ in the
 * device root. Key paths and value names match without regard to case. The file holds "[key]"
 * lines and tab-separated name, type and data lines. Text helpers convert between UTF-8 and stored
 * UTF-16LE. Other tests cover value order and deletion, and tolerance of hand edits. A hive is
 * rewritten only when a write changes it and parsed again only when its file changed, as counted
 * by registryHiveParses. Damaged hives are kept aside as .bad and logged, and only plain files are
 * read as hives. Further tests cover key paths holding a line end and phone state served from
 * DeviceFacts. The rest cover writes from other processes and concurrent writers.
 */
#include "platform/kernel/Registry.h"
#include "platform/kernel/Process.h"
#include "tests/support/PlantedFiles.h"
#include "tests/support/TempDeviceRoot.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace tessel::kernel {
namespace {

constexpr auto kUser = RegistryHive::CurrentUser;
constexpr auto kMachine = RegistryHive::LocalMachine;
constexpr const char* kComposeKey = "Software\\Halvard\\Tessel\\Compose";

// Uses the usual two-call read. The first call with a null buffer only reports the size, and the
// second fills a buffer of exactly that size. Any non-Ok result becomes the text "<missing>", so a
// missing value never compares equal to an empty blob, which reads as "".
std::string rawValue(RegistryHive hive, const char* key, const char* name, std::uint32_t* type)
{
    std::uint32_t size = 0;
    if (registryQueryValue(hive, key, name, type, nullptr, &size) != RegistryRead::Ok)
        return "<missing>";
    std::string bytes(size, '\0');
    EXPECT_EQ(registryQueryValue(hive, key, name, type, bytes.data(), &size), RegistryRead::Ok);
    return bytes;
}

TEST(Registry, ValuesKeepTheirTypeAndBytesAndNamesIgnoreCase)
{
    TempDeviceRoot root;
    const std::string odd("\x01\x00\xff\x7f", 4);
    // A lone surrogate cannot be written as text in the file; it must still
    // come back byte for byte.
    const std::string loneSurrogate("A\0\x00\xD8", 4);
    // Holds a NUL code unit inside the text. Raw reads must return all 8 bytes, unlike the text
    // reader below, which stops at the first NUL.
    const std::string withNul = std::string("a\0b\0\0\0c\0", 8);
    struct Case {
        const char* name;
        std::uint32_t type;
        std::string bytes;
    } cases[] = {
        {"To:", kRegText, std::string("C\0o\0n\0f\0i\0g\0u\0r\0e\0", 18)},
        {"Empty", kRegText, std::string("\0\0", 2)},
        {"WithNul", kRegText, withNul},
        {"Emoji \xF0\x9F\x98\x80", kRegText, std::string("=\xD8\x00\xDE", 4)},
        {"Lone", kRegText, loneSurrogate},
        {"Count", kRegDword, std::string("\x2A\0\0\0", 4)},
        {"ShortDword", kRegDword, std::string("\x01\x02", 2)},
        {"Blob", kRegBinary, odd},
        {"EmptyBlob", kRegBinary, std::string()},
        {"Odd type", 7, odd},
        {"tab\tpercent%newline\nname", kRegText, std::string("x\0", 2)},
        {"[looks like a key", kRegText, std::string("y\0", 2)},
        {"#looks like a comment", kRegText, std::string("z\0", 2)},
    };
    // Every value is written before any is read back, so a later write into the same key must not
    // disturb an earlier one. The names with a tab, a percent sign, a newline, or a leading "[" or
    // "#" must not be taken for separators, keys or comments in the file.
    for (const Case& c : cases)
        ASSERT_TRUE(registrySetValue(
            kUser, kComposeKey, c.name, c.type, c.bytes.data(), static_cast<std::uint32_t>(c.bytes.size())))
            << c.name;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::uint32_t type = 0;
        EXPECT_EQ(rawValue(kUser, kComposeKey, c.name, &type), c.bytes);
        EXPECT_EQ(type, c.type);
    }

    std::uint32_t type = 0;
    // Both the key path and the value name are matched without regard to case.
    EXPECT_EQ(rawValue(kUser, "SOFTWARE\\halvard\\TESSEL\\compose", "to:", &type), cases[0].bytes);
    // A missing name, a missing key and the other hive each read as missing, so the two hives
    // share nothing.
    EXPECT_EQ(rawValue(kUser, kComposeKey, "Nothing", &type), "<missing>");
    EXPECT_EQ(rawValue(kUser, "Software\\Other", "To:", &type), "<missing>");
    EXPECT_EQ(rawValue(kMachine, kComposeKey, "To:", &type), "<missing>");

    // The text "Configure" is 9 UTF-16 units, which is 18 bytes. A 4-byte buffer gets MoreData,
    // and size is set to the 18 bytes needed.
    char small[4];
    std::uint32_t size = sizeof small;
    EXPECT_EQ(registryQueryValue(kUser, kComposeKey, "To:", &type, small, &size), RegistryRead::MoreData);
    EXPECT_EQ(size, 18u);
}

TEST(Registry, TextHelpersKeysEnumerationAndDeletion)
{
    TempDeviceRoot root;
    EXPECT_TRUE(registrySetText(kUser, kComposeKey, "Media:", ""));
    std::uint32_t type = 0;
    // The empty text becomes one UTF-16 NUL unit, which is 2 bytes.
    EXPECT_EQ(rawValue(kUser, kComposeKey, "Media:", &type), std::string(2, '\0'))
        << "an empty text is stored as one NUL character";
    EXPECT_TRUE(registrySetText(kUser, kComposeKey, "Subj:", "Caf\xC3\xA9 \xE2\x82\xAC"));
    // The UTF-8 input becomes 6 UTF-16LE units, 12 bytes. The stored bytes end at the last
    // character, with no NUL unit after it.
    EXPECT_EQ(rawValue(kUser, kComposeKey, "Subj:", &type), std::string("C\0a\0f\0\xE9\0 \0\xAC\x20", 12));
    std::string text = "stale";
    // The query converts back to UTF-8 and replaces the earlier contents of text.
    EXPECT_TRUE(registryQueryText(kUser, kComposeKey, "Subj:", &text));
    EXPECT_EQ(text, "Caf\xC3\xA9 \xE2\x82\xAC");
    EXPECT_TRUE(registryQueryText(kUser, kComposeKey, "Media:", &text));
    EXPECT_EQ(text, "");
    // Readers stop at the first NUL whatever the writer stored after it.
    const std::string terminated("a\0b\0\0\0z\0", 8);
    registrySetValue(kUser, kComposeKey, "Class", kRegText, terminated.data(), 8);
    EXPECT_TRUE(registryQueryText(kUser, kComposeKey, "Class", &text));
    EXPECT_EQ(text, "ab");

    EXPECT_TRUE(registrySetDword(kUser, "Software\\Halvard\\Tessel\\Debug", "level", 4));
    std::uint32_t level = 0;
    // The value name is matched without regard to case: "LEVEL" finds "level".
    EXPECT_TRUE(registryQueryDword(kUser, "Software\\Halvard\\Tessel\\Debug", "LEVEL", &level));
    EXPECT_EQ(level, 4u);
    // A type mismatch fails in both directions: a text read as a dword, and a dword read as text.
    EXPECT_FALSE(registryQueryDword(kUser, kComposeKey, "Subj:", &level));
    EXPECT_FALSE(registryQueryText(kUser, "Software\\Halvard\\Tessel\\Debug", "level", &text));

    // The key "Software\Halvard" exists because a deeper key was written. "Fonts" was never made.
    // registryCreateKey creates the missing "Font" step along the way.
    EXPECT_TRUE(registryKeyExists(kUser, "Software\\Halvard"));
    EXPECT_FALSE(registryKeyExists(kUser, "Software\\Halvard\\Tessel\\Fonts"));
    EXPECT_TRUE(registryCreateKey(kUser, "Software\\Halvard\\Tessel\\Font\\MainMenu"));
    EXPECT_TRUE(registryKeyExists(kUser, "software\\halvard\\tessel\\font"));

    std::vector<std::string> names;
    std::string name;
    // Enumeration runs by index until it returns false. Names come back in the order they were
    // first written.
    for (std::uint32_t i = 0; registryValueName(kUser, kComposeKey, i, &name); ++i)
        names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string> {"Media:", "Subj:", "Class"}));
    EXPECT_TRUE(registrySetText(kUser, kComposeKey, "MEDIA:", "again"));
    EXPECT_TRUE(registryValueName(kUser, kComposeKey, 0, &name));
    EXPECT_EQ(name, "Media:") << "replacing a value keeps its place and first spelling";

    // Deleting matches the name without regard to case, and a second delete of the same name
    // reports false.
    EXPECT_TRUE(registryDeleteValue(kUser, kComposeKey, "subj:"));
    EXPECT_FALSE(registryDeleteValue(kUser, kComposeKey, "subj:"));
    EXPECT_FALSE(registryQueryText(kUser, kComposeKey, "Subj:", &text));
}

TEST(Registry, HandEditedFileWithBrokenLinesStillReads)
{
    TempDeviceRoot root;
    // Mixes CRLF and LF line ends. A value before any key, a line without tabs, an unparsable
    // dword or hex value, and an unterminated key together with the values after it are all
    // dropped. The rest still reads: "%25" decodes to "%", and the dword "0x10" reads as 16.
    root.writeFile("registry/HKEY_CURRENT_USER.reg",
        "# edited by hand\r\n"
        "value before any key\ttext\tlost\n"
        "[Software\\Halvard\\Tessel\\ClientConfig]\r\n"
        "VXLCFG_SERVER_URI\ttext\thttp://127.0.0.1:8080/%25x\r\n"
        "VXLCFG_AUTO_DELETE\tdword\t0x10\n"
        "broken line without tabs\n"
        "Bad dword\tdword\t12abc\n"
        "Bad hex\thex\t0g\n"
        "[unterminated key\n"
        "After bad key\ttext\tlost too\n");
    std::string text;
    EXPECT_TRUE(
        registryQueryText(kUser, "Software\\Halvard\\Tessel\\ClientConfig", "VXLCFG_SERVER_URI", &text));
    EXPECT_EQ(text, "http://127.0.0.1:8080/%x");
    std::uint32_t value = 0;
    EXPECT_TRUE(
        registryQueryDword(kUser, "Software\\Halvard\\Tessel\\ClientConfig", "VXLCFG_AUTO_DELETE", &value));
    EXPECT_EQ(value, 16u);
    EXPECT_FALSE(registryQueryDword(kUser, "Software\\Halvard\\Tessel\\ClientConfig", "Bad dword", &value));
    std::string name;
    // Only the two good values under ClientConfig are enumerated. The bad dword and bad hex lines
    // are not values at all.
    EXPECT_FALSE(registryValueName(kUser, "Software\\Halvard\\Tessel\\ClientConfig", 2, &name));
    // A write keeps what was readable.
    EXPECT_TRUE(registrySetText(kUser, "Software\\Halvard\\Tessel\\ClientConfig", "New", "v"));
    EXPECT_TRUE(
        registryQueryText(kUser, "Software\\Halvard\\Tessel\\ClientConfig", "VXLCFG_SERVER_URI", &text));
    EXPECT_EQ(text, "http://127.0.0.1:8080/%x");
}

// The hive's file as a write left it: a rewrite puts a new file in its place.
struct HiveFile {
    // The inode is part of the comparison, so a rewrite that renames a new file into place is seen
    // even when it puts back the same bytes.
    ino_t inode = 0;
    std::string contents;
    bool operator==(const HiveFile&) const = default;
};

HiveFile hiveFile(const TempDeviceRoot& root)
{
    // The stat result is not checked, so a missing file shows as inode 0.
    struct stat st { };
    ::stat(root.hostPath("registry/HKEY_CURRENT_USER.reg").c_str(), &st);
    return {st.st_ino, root.readFile("registry/HKEY_CURRENT_USER.reg")};
}

// Two values in one write: Count as the dword 2, and another dword.
bool setCountAnd(std::string_view name, std::uint32_t dword)
{
    const std::uint32_t two = 2;
    // Both values go to registrySetValues as one batch of {name, type, data, size} entries.
    const RegistryValue values[] {{"Count", kRegDword, &two, 4}, {name, kRegDword, &dword, 4}};
    return registrySetValues(kUser, kComposeKey, values);
}

// A write that changes nothing leaves the file alone (no durable rewrite);
// one that changes anything rewrites it; a refused one writes nothing.
TEST(Registry, OnlyAWriteThatChangesTheHiveRewritesIt)
{
    // The nameless batch is refused whole, so its unchanged Count is not written either. Storing
    // the same four bytes under another type counts as a change.
    struct Case {
        const char* what;
        bool (*write)();
        bool rewritten;
        bool accepted = true;
    } cases[] = {
        {"the same text", [] { return registrySetText(kUser, kComposeKey, "To:", "Configure"); }, false},
        {"the same text, the name in other case",
            [] { return registrySetText(kUser, "software\\halvard\\tessel\\compose", "TO:", "Configure"); },
            false},
        {"the same dword", [] { return registrySetDword(kUser, kComposeKey, "Count", 2); }, false},
        {"a key that is there", [] { return registryCreateKey(kUser, kComposeKey); }, false},
        {"another text", [] { return registrySetText(kUser, kComposeKey, "To:", "Send"); }, true},
        {"the same bytes as another type",
            [] {
                const std::string bytes("\x02\x00\x00\x00", 4);
                return registrySetValue(kUser, kComposeKey, "Count", kRegBinary, bytes.data(), 4);
            },
            true},
        {"a new value", [] { return registrySetDword(kUser, kComposeKey, "Other", 2); }, true},
        {"a new key", [] { return registryCreateKey(kUser, "Software\\Halvard\\Tessel\\New"); }, true},
        {"two values the hive holds", [] { return setCountAnd("Count", 2); }, false},
        {"two values, one of them new", [] { return setCountAnd("Other", 7); }, true},
        {"two values, one of them nameless", [] { return setCountAnd("", 7); }, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDeviceRoot root;
        // Each case starts from its own hive holding To: "Configure" and Count 2, so its before
        // and after differ only through that case's write.
        ASSERT_TRUE(registrySetText(kUser, kComposeKey, "To:", "Configure"));
        ASSERT_TRUE(registrySetDword(kUser, kComposeKey, "Count", 2));
        const HiveFile before = hiveFile(root);
        EXPECT_EQ(c.write(), c.accepted);
        EXPECT_EQ(hiveFile(root) == before, !c.rewritten);
    }
}

// A read parses the hive only when its file changed since the last one; a
// change made by hand in place, as long as the one before and at once after
// the last read, is still read.
TEST(Registry, AReadParsesTheHiveOnlyWhenItsFileChanged)
{
    TempDeviceRoot root;
    const auto hive = [](const char* to) {
        return std::string("[Software\\Halvard\\Tessel\\Compose]\nTo:\ttext\t") + to + "\n";
    };
    // The two hand-written versions have the same length, so file size alone cannot tell them
    // apart.
    ASSERT_TRUE(root.writeFile("registry/HKEY_CURRENT_USER.reg", hive("aaaa")));
    std::string text;
    ASSERT_TRUE(registryQueryText(kUser, kComposeKey, "To:", &text));
    EXPECT_EQ(text, "aaaa");
    ASSERT_TRUE(root.writeFile("registry/HKEY_CURRENT_USER.reg", hive("bbbb")));
    ASSERT_TRUE(registryQueryText(kUser, kComposeKey, "To:", &text));
    EXPECT_EQ(text, "bbbb");

    // From here on no parse may happen. Twenty rounds of three reads each must all be served from
    // what is already known.
    const unsigned long parses = registryHiveParses();
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(registryQueryText(kUser, kComposeKey, "To:", &text));
        EXPECT_TRUE(registryKeyExists(kUser, kComposeKey));
        std::uint32_t count = 0;
        EXPECT_FALSE(registryQueryDword(kUser, kComposeKey, "Count", &count));
    }
    EXPECT_EQ(text, "bbbb");
    EXPECT_EQ(registryHiveParses(), parses);
    // Unchanged values written change nothing, and are not parsed either.
    ASSERT_TRUE(registrySetText(kUser, kComposeKey, "To:", "bbbb"));
    EXPECT_EQ(registryHiveParses(), parses);

    // The process that wrote the hive keeps what it wrote, so reading it back needs no parse.
    ASSERT_TRUE(registrySetText(kUser, kComposeKey, "To:", "cccc"));
    ASSERT_TRUE(registryQueryText(kUser, kComposeKey, "To:", &text));
    EXPECT_EQ(text, "cccc");
    EXPECT_EQ(registryHiveParses(), parses) << "the hive written is known without a parse";

    // A change from outside costs exactly one parse.
    ASSERT_TRUE(root.writeFile("registry/HKEY_CURRENT_USER.reg", hive("dddd")));
    ASSERT_TRUE(registryQueryText(kUser, kComposeKey, "To:", &text));
    EXPECT_EQ(text, "dddd");
    EXPECT_EQ(registryHiveParses(), parses + 1);
}

// Each damage of the hive file: what a read sees, what a write leaves, what
// is kept aside and the log line.
TEST(Registry, DamagedHivesAreNeverRewrittenFromLess)
{
    const std::string good = "[Software\\Halvard\\Tessel\\Path]\nFileStore\ttext\t\\Engine\n";
    struct Case {
        const char* what;
        // "Cut" cases drop a value line's tabs, a key line's "]", a value's last bytes, or the
        // final line end; each is kept aside as .bad, but only the value's key is lost. The hex
        // types "abc" and 4294967296 (2^32) are not decimal 32-bit numbers, so those lines are
        // malformed.
        std::string contents; // empty: a folder stands where the file should be
        bool readable; // the value reads back
        bool written; // a write goes through
        bool keptAside; // the hive as it was is in HKEY_CURRENT_USER.reg.bad
        const char* log;
    } cases[] = {
        {"intact", good, true, true, false, nullptr},
        {"cut inside a value line", good.substr(0, good.find("\ttext")), false, true, true,
            "1 malformed lines kept"},
        {"cut inside a key line", good.substr(0, 10), false, true, true, "1 malformed lines kept"},
        // A value without its line end may have lost its last bytes.
        {"cut inside a value's data", good.substr(0, good.size() - 3), false, true, true,
            "HKEY_CURRENT_USER.reg cut short"},
        {"cut before the last line end", good.substr(0, good.size() - 1), false, true, true,
            "HKEY_CURRENT_USER.reg cut short"},
        {"binary garbage", std::string("\x01\xff\x00[\x02\n\x7f\tzz", 10), false, true, true,
            "malformed lines kept"},
        // Read as U+FFFD; a rewrite from that alone would lose the bytes.
        {"a text that is not UTF-8", good.substr(0, good.size() - 1) + "\xE9\n", true, true, true,
            "1 malformed lines kept"},
        // A type that is not a decimal 32-bit number would be written back as another.
        {"a hex type that is no number", good + "Odd\thex(abc)\t00\n", true, true, true,
            "1 malformed lines kept"},
        {"a hex type past 32 bits", good + "Odd\thex(4294967296)\t00\n", true, true, true,
            "1 malformed lines kept"},
        {"cannot be read", "", false, false, false, "unreadable hive HKEY_CURRENT_USER.reg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDeviceRoot root;
        if (c.contents.empty())
            root.makeFolder("registry/HKEY_CURRENT_USER.reg/x");
        else
            root.writeFile("registry/HKEY_CURRENT_USER.reg", c.contents);
        std::string text;
        EXPECT_EQ(
            registryQueryText(kUser, "Software\\Halvard\\Tessel\\Path", "FileStore", &text), c.readable);
        // The write goes to a different key than the one read. It still goes through on a damaged
        // hive, and the damaged original is saved byte for byte as .bad first.
        EXPECT_EQ(registrySetText(kUser, kComposeKey, "To", "someone"), c.written);
        EXPECT_EQ(root.exists("registry/HKEY_CURRENT_USER.reg.bad"), c.keptAside);
        if (c.keptAside) {
            EXPECT_EQ(root.readFile("registry/HKEY_CURRENT_USER.reg.bad"), c.contents);
        }
        if (c.contents.empty()) {
            EXPECT_TRUE(root.exists("registry/HKEY_CURRENT_USER.reg/x")) << "a failed read changes nothing";
        }
        const std::string log = root.readFile("log/registry.log");
        if (c.log) {
            EXPECT_NE(log.find(c.log), std::string::npos) << log;
        } else {
            EXPECT_EQ(log, "");
        }
        // Whether the write succeeded or not, no temporary file is left.
        EXPECT_FALSE(root.exists("registry/HKEY_CURRENT_USER.reg.tmp"));
    }
}

// A hive whose name holds a pipe would hold the reader, and every other
// process behind its lock, until something wrote to it; a device would be
// read without end. Only a plain file (or a link to one) is read.
TEST(Registry, OnlyAPlainFileIsReadAsAHive)
{
    const std::string hive
        = "# Tessel device registry\n[Software\\Halvard\\Tessel\\Path]\nFileStore\ttext\t\\Engine\n";
    // kPlantedReads pairs each kind of planted entry with whether it should read as a hive. For
    // each kind, the read, the write and the log line must agree with that flag.
    for (const PlantedRead& c : kPlantedReads) {
        SCOPED_TRACE(plantedName(c.what));
        TempDeviceRoot root;
        ASSERT_TRUE(root.writeFile("elsewhere.reg", hive));
        root.makeFolder("registry");
        ASSERT_TRUE(
            plant(c.what, root.hostPath("registry/HKEY_CURRENT_USER.reg"), root.hostPath("elsewhere.reg")));
        std::string text;
        EXPECT_EQ(registryQueryText(kUser, "Software\\Halvard\\Tessel\\Path", "FileStore", &text), c.read);
        EXPECT_EQ(text, c.read ? "\\Engine" : "");
        EXPECT_EQ(registrySetText(kUser, kComposeKey, "To", "someone"), c.read);
        // The write replaces the link with a hive of its own.
        EXPECT_EQ(root.readFile("elsewhere.reg"), hive);
        const std::string log = root.exists("log/registry.log") ? root.readFile("log/registry.log") : "";
        // The "unreadable hive" line is logged exactly when the planted entry was not read.
        EXPECT_EQ(log.find("unreadable hive HKEY_CURRENT_USER.reg") != std::string::npos, !c.read) << log;
    }
}

// A line end in a key path would split its "[...]" line: the key and its
// values would not read back, and the next write would put them aside.
TEST(Registry, KeyPathsWithALineEndAreRefused)
{
    TempDeviceRoot root;
    ASSERT_TRUE(registrySetText(kUser, kComposeKey, "To:", "kept"));
    const std::string before = root.readFile("registry/HKEY_CURRENT_USER.reg");
    // A newline inside a key path is refused by key creation and by both typed setters. The hive
    // file keeps its exact bytes.
    const std::string split = std::string(kComposeKey) + "\\Two\nLines";
    EXPECT_FALSE(registryCreateKey(kUser, split));
    EXPECT_FALSE(registrySetText(kUser, split, "Name", "value"));
    EXPECT_FALSE(registrySetDword(kUser, "Software\\Halvard\n", "Count", 1));
    EXPECT_EQ(root.readFile("registry/HKEY_CURRENT_USER.reg"), before);

    // The next valid write finds nothing damaged, so no .bad appears and the earlier value still
    // reads.
    EXPECT_TRUE(registrySetText(kUser, kComposeKey, "Subj:", "next"));
    EXPECT_FALSE(root.exists("registry/HKEY_CURRENT_USER.reg.bad"));
    std::string text;
    EXPECT_TRUE(registryQueryText(kUser, kComposeKey, "To:", &text));
    EXPECT_EQ(text, "kept");
}

TEST(Registry, PhoneStateComesFromTheDeviceUnlessTheFileSaysOtherwise)
{
    TempDeviceRoot root;
    constexpr const char* kPhone = "System\\State\\Phone";
    std::uint32_t available = 7;
    // The LocalMachine key System\State\Phone is served from DeviceFacts: cellular availability
    // defaults to 1. After device.conf changes, the same read gives 0 and the operator name, with
    // key and name matched without regard to case. CurrentUser has no such values.
    EXPECT_TRUE(registryQueryDword(kMachine, kPhone, "Cellular System Available", &available));
    EXPECT_EQ(available, 1u);
    root.writeDeviceConf("cellular.available = 0\nphone.operator = Night Owl Mobile\n");
    EXPECT_TRUE(
        registryQueryDword(kMachine, "system\\state\\phone", "cellular system available", &available));
    EXPECT_EQ(available, 0u);
    std::string name;
    EXPECT_TRUE(registryQueryText(kMachine, kPhone, "Current Operator Name", &name));
    EXPECT_EQ(name, "Night Owl Mobile");
    EXPECT_FALSE(registryQueryText(kUser, kPhone, "Current Operator Name", &name));

    // A value stored in the hive takes precedence over the fact from device.conf. The read then
    // gives 1 despite "cellular.available = 0".
    EXPECT_TRUE(registrySetDword(kMachine, kPhone, "Cellular System Available", 1));
    EXPECT_TRUE(registryQueryDword(kMachine, kPhone, "Cellular System Available", &available));
    EXPECT_EQ(available, 1u);
}

TEST(Registry, ValuesWrittenByOneProcessAreReadByAnother)
{
    TempDeviceRoot root;
    const std::string probe = root.installTool("kernelprobe");
    int exitCode = -1;

    // The kernelprobe child writes the value in its own process. The parent must see it, with the
    // name matched without regard to case.
    int pid = startProcess(probe, {"reg-set", kComposeKey, "To:", "from the child \xE2\x9C\x93"});
    ASSERT_GT(pid, 0);
    ASSERT_EQ(waitProcess(pid, 10000, &exitCode), ProcessWait::Exited);
    ASSERT_EQ(exitCode, 0);
    std::string text;
    EXPECT_TRUE(registryQueryText(kUser, kComposeKey, "to:", &text));
    EXPECT_EQ(text, "from the child \xE2\x9C\x93");

    ASSERT_TRUE(registrySetText(kUser, kComposeKey, "Class", "IPM.SMSText.Tessel"));
    for (const char* expected : {"IPM.SMSText.Tessel", "something else"}) {
        // The child exits 0 when the stored value equals the expected text and 1 otherwise,
        // reading the name "CLASS" without regard to case.
        pid = startProcess(probe, {"reg-expect", kComposeKey, "CLASS", expected});
        ASSERT_EQ(waitProcess(pid, 10000, &exitCode), ProcessWait::Exited);
        EXPECT_EQ(exitCode, std::strcmp(expected, "IPM.SMSText.Tessel") == 0 ? 0 : 1) << expected;
    }
}

TEST(Registry, ConcurrentWritersInSeveralProcessesLoseNothing)
{
    TempDeviceRoot root;
    const std::string probe = root.installTool("kernelprobe");
    constexpr int kProcesses = 4;
    constexpr int kThreads = 2;
    constexpr int kValuesEach = 30;
    constexpr const char* kKey = "Software\\Halvard\\Tessel\\Recent";

    std::vector<int> pids;
    for (int p = 0; p < kProcesses; ++p)
        pids.push_back(startProcess(
            probe, {"reg-fill", kKey, "p" + std::to_string(p) + "_", std::to_string(kValuesEach)}));
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < kValuesEach; ++i)
                registrySetText(
                    kUser, kKey, "t" + std::to_string(t) + "_" + std::to_string(i), std::to_string(i));
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int pid : pids) {
        int exitCode = -1;
        ASSERT_EQ(waitProcess(pid, 30000, &exitCode), ProcessWait::Exited);
        EXPECT_EQ(exitCode, 0);
    }

    int count = 0;
    std::string name;
    while (registryValueName(kUser, kKey, static_cast<std::uint32_t>(count), &name))
        ++count;
    // (4 + 2) * 30 = 180 names must be enumerable, and each process's values must read back as the
    // number written.
    EXPECT_EQ(count, (kProcesses + kThreads) * kValuesEach);
    for (int p = 0; p < kProcesses; ++p) {
        for (int i = 0; i < kValuesEach; ++i) {
            std::string text;
            ASSERT_TRUE(
                registryQueryText(kUser, kKey, "p" + std::to_string(p) + "_" + std::to_string(i), &text));
            EXPECT_EQ(text, std::to_string(i));
        }
    }
    EXPECT_FALSE(root.exists("registry/HKEY_CURRENT_USER.reg.tmp")) << "no temporary file is left behind";
}

} // namespace
} // namespace tessel::kernel
