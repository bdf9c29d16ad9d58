/*
 * Tests the readers for each kind of VRAX reply: contents pages, media lookups, error info, choice
 * acknowledgements, registration, uploads, media transfers, queued-message addresses and container
 * updates. Most documents come from the Python test server by name. readReply splits the body into
 * parts, and the document part is passed to a reader's parse. Other documents are written inline
 * to reach edge cases. Before parsing, each reader is given a FakeVraxEnvironment and, where it
 * has one, a target such as a page, item or request. The tests check parse's result code and what
 * ended up in the target, in the environment's settings store, or in its list of opened addresses.
 */
#include "engine/core/base/VXLByteStream.h"
#include "engine/core/jobs/VXLResultCodes.h"
#include "engine/core/settings/VXLPersKeys.h"
#include "engine/core/text/VXLDateTime.h"
#include "engine/media/VXLMediaItem.h"
#include "engine/service/VRAXContainerOperation.h"
#include "engine/service/VRAXContainerReply.h"
#include "engine/service/VRAXContainerRequest.h"
#include "engine/service/VRAXContentsReply.h"
#include "engine/service/VRAXErrorInfoReply.h"
#include "engine/service/VRAXListChoiceAckReply.h"
#include "engine/service/VRAXMediaReqReply.h"
#include "engine/service/VRAXMediaXferReply.h"
#include "engine/service/VRAXMgmtReply.h"
#include "engine/service/VRAXPageRequest.h"
#include "engine/service/VRAXUploadReply.h"
#include "engine/service/VRAXUriReply.h"
#include "engine/transfer/VXLOnlineUploadRequest.h"
#include "tests/service/ReplyPartReading.h"
#include "tests/service/ServiceTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>

namespace {

// Reads with fread and appends by byte count, so binary output and NUL bytes come through intact.
// If popen fails, an empty string is returned.
std::string runCommand(const std::string& command)
{
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return out;
    char chunk[4096];
    std::size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, pipe)) > 0)
        out.append(chunk, n);
    pclose(pipe);
    return out;
}

// The reply document of a reply the test server sends.
CVXLByteBuffer serverDocument(const char* name)
{
    // The whole server body is passed to readReply as a single chunk, and its rendering must begin
    // with "document " followed by the document text.
    const std::string body
        = runCommand(std::string("python3 " TESSEL_SOURCE_DIR "/tests/peers/vrax_server.py --reply ") + name);
    const std::string parts = readReply({body});
    const std::string prefix = "document ";
    // A reply whose first part is not the document gives an empty buffer.
    if (parts.compare(0, prefix.size(), prefix) != 0)
        return CVXLByteBuffer();
    // The length runs from just after the prefix to the end of "</VRAX>". For example, with the
    // tag at 100, substr(9, 100 + 7 - 9) takes indices 9 to 106, which stops right after the
    // closing tag.
    return bytesOf(parts.substr(prefix.size(), parts.find("</VRAX>") + 7 - prefix.size()));
}

std::string mediaLine(const CVRAXPageRequest::Media& m)
{
    char line[256];
    // Flattens a media entry into one line so that a whole page can be compared as a vector of
    // strings. The upload time is followed by /1 or /0 to show whether one was present, and
    // latitude and longitude are printed as raw integers. Lines longer than 255 characters are cut
    // off by snprintf.
    std::snprintf(line, sizeof line, "%s %s %s t=%d up=%d/%d %dx%d s=%d %d,%d", m.uid.c_str(),
        m.mimeType.c_str(), m.title.c_str(), m.captureTime, m.uploadTime, m.hasUploadTime ? 1 : 0, m.width,
        m.height, m.size, m.latitude, m.longitude);
    return line;
}

// The window asks for five albums from offset 0, and the "albums-last" reply fills all five and
// marks the list as ended. Entry n is expected to have id Cn, title "Album n", 2n images and one
// video, be created on day n+1 at 10:00:00, and have changed left at 0.
TEST(VRAXReplyElementsTest, AlbumListPagesFillTheirEntriesAndMarkTheLastPage)
{
    FakeVraxEnvironment env;
    CVRAXPageRequest page;
    page.setWindow(0, 5);
    CVRAXContentsReply reader(env);
    reader.reset();
    reader.setAlbumList(&page);
    EXPECT_EQ(reader.parse(serverDocument("albums-last")), kVraxReplyDone);
    EXPECT_EQ(page.result, kResultLastPage);
    EXPECT_EQ(page.received, 5);
    EXPECT_EQ(page.total, 5);
    for (int n = 0; n < 5; ++n) {
        SCOPED_TRACE(n);
        const CVRAXPageRequest::Album& a = page.albums[n];
        EXPECT_EQ(a.containerId, CVXLString("C") + CVXLString(n));
        EXPECT_EQ(a.title, CVXLString("Album ") + CVXLString(n));
        EXPECT_EQ(a.imageCount, n * 2);
        EXPECT_EQ(a.videoCount, 1);
        EXPECT_EQ(a.created, parseDateTimeText(CVXLString("2027-01-0") + CVXLString(n + 1), "10:00:00"));
        EXPECT_EQ(a.changed, 0u);
    }
    // Positions 5 and 3 are outside the three icons and land in the first.
    EXPECT_EQ(page.albums[0].icons[0].id, "I0");
    EXPECT_EQ(page.albums[4].icons[0].id, "I4");
    EXPECT_EQ(page.albums[1].icons[1].id, "I1");
    EXPECT_EQ(page.albums[2].icons[2].id, "I2");
    EXPECT_EQ(page.albums[3].icons[0].id, "I3");
    EXPECT_EQ(page.albums[3].icons[0].type, "image/jpeg");
    // Icon slots that no icon element lands in keep an empty id.
    EXPECT_EQ(page.albums[3].icons[1].id, "");
}

// Count and offset are the server's: values at the ends of their range
// neither overflow (the sanitizer build checks) nor end the list.
TEST(VRAXReplyElementsTest, CountAndOffsetAtTheEndsOfTheirRangeAreNotTheLastPage)
{
    // Each pair adds past the 32-bit range: 2147483647 + 10, 10 + 2147483647, and -2147483648 +
    // -1. The total is negative as well. Only the last-page flag is checked; the parse result is
    // ignored.
    const char* cases[][2] = {{"2147483647", "10"}, {"10", "2147483647"}, {"-2147483648", "-1"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c[0]) + " + " + c[1]);
        FakeVraxEnvironment env;
        CVRAXPageRequest page;
        page.setWindow(0, 5);
        CVRAXContentsReply reader(env);
        reader.reset();
        reader.setAlbumList(&page);
        const std::string document = std::string("<?xml version=\"1.0\" ?>\n<VRAX ver=\"5.1\" seq=\"1\">")
            + "<contents offset=\"" + c[0] + "\" count=\"" + c[1] + "\" total=\"-2147483639\">"
            + "<container id=\"C0\"><attr name=\"TITLE\">A</attr></container></contents></VRAX>";
        reader.parse(bytesOf(document));
        EXPECT_NE(page.result, kResultLastPage);
    }
}

TEST(VRAXReplyElementsTest, AlbumContentsFillThePageRefuseALargerOneAndMarkAnEmptyAlbum)
{
    // u1 shows an entry with an upload time (the /1), a size of 640x480, and signed coordinates
    // -1234 and 5678.
    const std::string u1 = "U1 image/jpeg Beach t=1700000000 up=1700000500/1 640x480 s=51234 -1234,5678";
    // A size without a comma leaves both sides unknown.
    const std::string u2 = "U2 video/3gpp Waves t=0 up=0/0 -1x-1 s=0 0,0";
    const std::string u3 = "U3 image/png Dropped t=0 up=0/0 -1x-1 s=0 0,0";
    const std::string blank = "   t=0 up=0/0 -1x-1 s=0 0,0";
    // The page holds exactly capacity entries, and slots the reply does not fill print as the
    // blank line. With capacity 2, the three-item reply is refused and leaves both slots blank.
    // With capacity 5, three slots are filled and two stay blank. An empty album is reported as
    // kResultAlbumEmpty only when the page has room; a zero-capacity page gets result 0.
    struct Case {
        const char* reply;
        std::int32_t capacity;
        std::int32_t parsed;
        std::int32_t result;
        std::vector<std::string> entries;
    };
    const Case cases[] = {
        // Three items for a page of two: outside the window asked for.
        {"items", 2, kVraxReplyFraming, 0, {blank, blank}},
        {"items", 5, kVraxReplyDone, 0, {u1, u2, u3, blank, blank}},
        {"items-empty", 3, kVraxReplyDone, kResultAlbumEmpty, {blank, blank, blank}},
        {"items-empty", 0, kVraxReplyDone, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.reply) + " capacity " + std::to_string(c.capacity));
        FakeVraxEnvironment env;
        CVRAXPageRequest page;
        page.setWindow(0, c.capacity);
        CVRAXContentsReply reader(env);
        reader.setAlbumContents(&page);
        EXPECT_EQ(reader.parse(serverDocument(c.reply)), c.parsed);
        EXPECT_EQ(page.result, c.result);
        std::vector<std::string> entries;
        for (const CVRAXPageRequest::Media& m : page.media)
            entries.push_back(mediaLine(m));
        EXPECT_EQ(entries, c.entries);
    }
}

// A list reply answers the window its request asked for (album pages at
// offset 10, five entries; a lookup, one entry at offset 0): any other
// offset, a larger count or more entries than asked is no answer to it.
TEST(VRAXReplyElementsTest, AListReplyOutsideTheWindowAskedForIsRefused)
{
    // Writes n entries with ids E0, E1, ... of the given element name; containers are used for
    // album lists and items for album contents.
    auto entries = [](const char* name, int n) {
        std::string body;
        for (int i = 0; i < n; ++i)
            body += std::string("<") + name + " id=\"E" + std::to_string(i) + "\"/>";
        return body;
    };
    auto contents = [](const std::string& attributes, const std::string& body) {
        return "<?xml version=\"1.0\" ?>\n<VRAX ver=\"5.1\" seq=\"1\"><contents " + attributes + ">" + body
            + "</contents></VRAX>";
    };
    struct Case {
        const char* what;
        bool albumList; // else album contents
        std::string document;
        std::int32_t parsed;
        std::int32_t received;
    };
    // The window requested is offset 10, count 5. The offset must be exactly 10, the count no more
    // than 5, the entries no more than asked for, and the total a non-negative number that fits in
    // 32 bits. When seven containers arrive, five are stored before the reply is refused, so
    // received is 5 even though the result is framing.
    const Case cases[] = {
        {"the window", true, contents("offset=\"10\" count=\"5\" total=\"20\"", entries("container", 5)),
            kVraxReplyDone, 5},
        {"less than the window", false,
            contents("offset=\"10\" count=\"2\" total=\"12\"", entries("item", 2)), kVraxReplyDone, 2},
        {"an offset before it", true,
            contents("offset=\"0\" count=\"5\" total=\"15\"", entries("container", 5)), kVraxReplyFraming, 0},
        {"an offset inside it", false, contents("offset=\"12\" count=\"3\" total=\"15\"", entries("item", 3)),
            kVraxReplyFraming, 0},
        {"an offset past it", true,
            contents("offset=\"15\" count=\"5\" total=\"20\"", entries("container", 5)), kVraxReplyFraming,
            0},
        {"a count past it", false, contents("offset=\"10\" count=\"6\" total=\"16\"", entries("item", 5)),
            kVraxReplyFraming, 0},
        {"the largest count", true, contents("offset=\"10\" count=\"2147483647\"", ""), kVraxReplyFraming, 0},
        {"more entries than asked, no count", false, contents("offset=\"10\"", entries("item", 6)),
            kVraxReplyFraming, 0},
        {"more containers than asked", true, contents("offset=\"10\" count=\"5\"", entries("container", 7)),
            kVraxReplyFraming, 5},
        {"a negative total", true,
            contents("offset=\"10\" count=\"5\" total=\"-15\"", entries("container", 5)), kVraxReplyFraming,
            0},
        {"a total that is no number", false,
            contents("offset=\"10\" count=\"2\" total=\"12x\"", entries("item", 2)), kVraxReplyFraming, 0},
        {"a total past the largest count", true,
            contents("offset=\"10\" count=\"5\" total=\"2147483648\"", entries("container", 5)),
            kVraxReplyFraming, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeVraxEnvironment env;
        CVRAXPageRequest page;
        page.setWindow(10, 5);
        CVRAXContentsReply reader(env);
        reader.reset();
        if (c.albumList)
            reader.setAlbumList(&page);
        else
            reader.setAlbumContents(&page);
        EXPECT_EQ(reader.parse(bytesOf(c.document)), c.parsed);
        EXPECT_EQ(page.received, c.received);
        // None of these replies may mark the last page, whether it was accepted or refused.
        EXPECT_NE(page.result, kResultLastPage);
    }

    auto lookup = [](const std::string& list) {
        return bytesOf("<?xml version=\"1.0\" ?>\n<VRAX ver=\"5.1\" seq=\"1\"><media-list>" + list
            + "</media-list></VRAX>");
    };
    struct LookupCase {
        const char* what;
        std::string list;
        std::int32_t parsed;
    };
    // A lookup accepts at most one entry at offset 0: the offset may be left out, and a count of
    // zero with no entries is accepted. Two entries are refused even when no count is given.
    const LookupCase lookups[] = {
        {"one entry", "<list count=\"1\"><li uid=\"U1\"/></list>", kVraxReplyDone},
        {"one entry at offset 0", "<list offset=\"0\" count=\"1\"><li uid=\"U1\"/></list>", kVraxReplyDone},
        {"none", "<list count=\"0\"/>", kVraxReplyDone},
        {"a count of two", "<list count=\"2\"><li uid=\"U1\"/></list>", kVraxReplyFraming},
        {"a count that is no number", "<list count=\"-1\"/>", kVraxReplyFraming},
        {"an offset past it", "<list offset=\"1\" count=\"1\"><li uid=\"U1\"/></list>", kVraxReplyFraming},
        {"two entries", "<list><li uid=\"U1\"/><li uid=\"U2\"/></list>", kVraxReplyFraming},
    };
    for (const LookupCase& c : lookups) {
        SCOPED_TRACE(c.what);
        FakeVraxEnvironment env;
        CVRAXMediaReqReply reader(env);
        reader.reset();
        EXPECT_EQ(reader.parse(lookup(c.list)), c.parsed);
    }
}

// Each reader is parsed once, and reset must then bring the id back to 0 and the message back to
// empty.
TEST(VRAXReplyElementsTest, ErrorInfoAndChoiceAckAreReadFromTheirOwnElements)
{
    struct Case {
        const char* reply;
        std::int32_t result;
        std::int32_t id;
        const char* msg;
    };
    const Case cases[] = {
        // The inner "error" does not end the parse; "error-info"'s end does.
        {"error-info266", kVraxReplyDone, 266, "Unknown subscriber"},
        {"error-info273", kVraxReplyDone, 273, "Item refused"},
        // An error without its info has no code: not done.
        {"error266", kVraxReplyUndecided, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        FakeVraxEnvironment env;
        CVRAXErrorInfoReply reader(env);
        EXPECT_EQ(reader.parse(serverDocument(c.reply)), c.result);
        EXPECT_EQ(reader.errorId(), c.id);
        EXPECT_EQ(reader.message(), c.msg);
        reader.reset();
        EXPECT_EQ(reader.errorId(), 0);
        EXPECT_EQ(reader.message(), "");
    }

    // The acknowledgement's choiceId is whatever id the server document carries.
    FakeVraxEnvironment env;
    CVRAXListChoiceAckReply ack(env);
    EXPECT_EQ(ack.parse(serverDocument("choice-ack")), kVraxReplyDone);
    EXPECT_EQ(ack.choiceId(), "a2");
}

// Saves the store into a byte stream, writes it to a temporary file, and returns the key=value
// lines printed by the Python reader script. If the file cannot be made or written, the result is
// empty.
std::string regFileDump(const CVXLPersStore& store)
{
    CVXLByteStream image;
    store.save(image);
    char path[] = "/tmp/vrax-reg-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0)
        return "";
    const bool written = write(fd, image.data(), image.length()) == static_cast<ssize_t>(image.length());
    close(fd);
    const std::string dump = written
        ? runCommand(std::string("python3 " TESSEL_SOURCE_DIR "/tests/peers/vxl_reg_reader.py ") + path)
        : "";
    std::remove(path);
    return dump;
}

TEST(VRAXReplyElementsTest, RegistrationStoresTheIdAndTheNamedPagesInTheSavedSettings)
{
    FakeVraxEnvironment env;
    // Fixes the clock so that the stamped time_last_rsp can be compared exactly in the saved file.
    env.now = 1800000000;
    CVRAXMgmtReply reader(env);
    EXPECT_EQ(reader.parse(serverDocument("mgmt")), kVraxReplyDone);
    EXPECT_EQ(env.get(kPersVraxRegComplete), "1");
    // The reply names four pages. The help page is returned through uris() but is not among the
    // saved keys below, while the other three are saved under their own names.
    ASSERT_EQ(reader.uris().size(), 4u);
    EXPECT_EQ(reader.uris()[3].name, "help");
    EXPECT_EQ(reader.uris()[3].uri, "http://svc.example/help");
    EXPECT_EQ(regFileDump(env.store),
        "root.pers.vrax.time_last_rsp=1800000000\n"
        "root.pers.vrax.id=D42\n"
        "root.pers.item_share=http://svc.example/share\n"
        "root.pers.account_mgmt=http://svc.example/account\n"
        "root.pers.media_browse=http://svc.example/browse\n");
    // reset empties the list of pages read.
    reader.reset();
    EXPECT_TRUE(reader.uris().empty());

    // No id: not registered, and the reply gives no result.
    FakeVraxEnvironment bare;
    // Without an id, the one page in the reply is still read into uris(), but neither the
    // registration flag nor the id is stored.
    CVRAXMgmtReply idless(bare);
    EXPECT_EQ(idless.parse(serverDocument("mgmt-no-id")), kVraxReplyUndecided);
    EXPECT_EQ(bare.get(kPersVraxRegComplete), "");
    EXPECT_EQ(bare.get(kPersVraxId), "");
    EXPECT_EQ(idless.uris().size(), 1u);
}

// A registration reply that registers nothing changes none of the pages
// the subscriber opens later.
TEST(VRAXReplyElementsTest, ARefusedRegistrationLeavesTheNamedPagesAsTheyWere)
{
    // Only the case that ends as done replaces the stored page. An error after the page element
    // leaves the old address in place even though the page was read before it.
    struct Case {
        const char* what;
        const char* inner;
        std::int32_t result;
        const char* page;
    } cases[] = {
        {"registered",
            "<mgmt-resp><attr name=\"id\">D42</attr><uri name=\"media_browse\">http://new.example/b</uri>"
            "</mgmt-resp>",
            kVraxReplyDone, "http://new.example/b"},
        {"no id", "<mgmt-resp><uri name=\"media_browse\">http://new.example/b</uri></mgmt-resp>",
            kVraxReplyUndecided, "http://old.example/b"},
        {"an error after the page",
            "<mgmt-resp><uri name=\"media_browse\">http://new.example/b</uri><error/></mgmt-resp>",
            kVraxReplyError, "http://old.example/b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeVraxEnvironment env;
        env.store.set(kPersMediaBrowse, "http://old.example/b");
        CVRAXMgmtReply reader(env);
        const std::string document = std::string("<VRAX ver=\"5.1\" seq=\"1\">") + c.inner + "</VRAX>";
        EXPECT_EQ(c.result, reader.parse(bytesOf(document)));
        EXPECT_EQ(c.page, env.get(kPersMediaBrowse));
    }
}

// The pages a registration names are opened later with the subscriber's
// session: only an http address with a host, in one piece, is kept.
TEST(VRAXReplyElementsTest, RegistrationKeepsOnlyHttpAddressesWithAHost)
{
    struct Case {
        const char* uri; // as written in the reply
        bool kept;
    };
    // The XML parser turns &amp; into & and turns the numeric references into CR, LF, tab and DEL
    // characters before the address is checked. That is why the kept case compares the store with
    // uris()[0] rather than with the written text. Every refused address leaves the old stored
    // value, and help stays as the only page returned, while the reply still ends as done and the
    // id is still stored.
    const Case cases[] = {
        {"http://svc.example/account", true},
        {"http://svc.example:8080/a?b=c&amp;d=e", true},
        {"https://svc.example/account", false},
        {"javascript:alert(1)", false},
        {"/account", false},
        {"http:///account", false},
        {"http://:8080/account", false},
        {"http://svc.example/a b", false},
        {"http://svc.example/a&#13;&#10;Host: x", false},
        {"http://svc.example/a&#9;", false},
        {"http://svc.example/a&#127;", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.uri);
        FakeVraxEnvironment env;
        env.store.set(kPersAccountMgmt, "http://old.example/account");
        CVRAXMgmtReply reader(env);
        const std::string reply = std::string("<VRAX><mgmt-resp><attr name=\"id\">D42</attr>"
                                              "<uri name=\"account_mgmt\">")
            + c.uri + "</uri><uri name=\"help\">http://svc.example/help</uri></mgmt-resp></VRAX>";
        EXPECT_EQ(reader.parse(bytesOf(reply)), kVraxReplyDone);
        EXPECT_EQ(env.get(kPersVraxId), "D42");
        if (c.kept) {
            ASSERT_EQ(reader.uris().size(), 2u);
            EXPECT_EQ(env.get(kPersAccountMgmt), reader.uris()[0].uri.c_str());
        } else {
            ASSERT_EQ(reader.uris().size(), 1u);
            EXPECT_EQ(reader.uris()[0].name, "help");
            EXPECT_EQ(env.get(kPersAccountMgmt), "http://old.example/account");
        }
    }
}

TEST(VRAXReplyElementsTest, SmallReadersHandTheirValueBack)
{
    FakeVraxEnvironment env;

    // The upload reply writes the returned id into both the record's uid and its location.
    CVXLMediaItem record;
    CVRAXUploadReply upload(env);
    upload.setItem(&record);
    EXPECT_EQ(upload.parse(serverDocument("upload-ack")), kVraxReplyDone);
    EXPECT_EQ(record.uid(), "U77");
    EXPECT_EQ(record.location(), "U77");

    CVXLMediaItem item;
    // The media-transfer reply reaches the item through the request's item pointer, not directly.
    CVXLOnlineUploadRequest request(0);
    request.item = &item;
    CVRAXMediaXferReply xfer(env);
    xfer.setUpload(&request);
    EXPECT_EQ(xfer.parse(serverDocument("upload-ack")), kVraxReplyDone);
    EXPECT_EQ(item.uid(), "U77");

    // Both replies parse as done, but only one address is opened across the two parses.
    CVRAXUriReply uri(env);
    EXPECT_EQ(uri.parse(serverDocument("queued-uri")), kVraxReplyDone);
    EXPECT_EQ(uri.parse(serverDocument("queued-uri-other")), kVraxReplyDone);
    EXPECT_EQ(env.urls, std::vector<std::string> {"http://svc.example/sent/9"});

    // The reset between the two parses makes sawItem reflect only the second reply.
    CVRAXMediaReqReply lookup(env);
    EXPECT_EQ(lookup.parse(serverDocument("lookup-found")), kVraxReplyDone);
    EXPECT_TRUE(lookup.sawItem());
    lookup.reset();
    EXPECT_EQ(lookup.parse(serverDocument("lookup-none")), kVraxReplyDone);
    EXPECT_FALSE(lookup.sawItem());
}

// A queued message's reply names the page to show: a browser opens for its
// first web address, and only once the reply is read as done.
TEST(VRAXReplyElementsTest, AQueuedMessageReplyOpensOnePageOnceItIsDone)
{
    // Only the first acceptable address is opened; a repeat or a later one is skipped. Unlike
    // registration pages, https is accepted here, while a javascript address is passed over. An
    // error or a malformed tail after the address means nothing is opened.
    struct Case {
        const char* what;
        const char* inner;
        std::int32_t result;
        std::vector<std::string> urls;
    } cases[] = {
        {"one page", "<uri>http://svc.example/sent/9</uri>", kVraxReplyDone, {"http://svc.example/sent/9"}},
        {"the page repeated",
            "<uri>http://a.example/1</uri><uri>http://a.example/2</uri><uri>http://a.example/1</uri>",
            kVraxReplyDone, {"http://a.example/1"}},
        {"no web address first", "<uri>javascript:alert(1)</uri><uri>https://a.example/2</uri>",
            kVraxReplyDone, {"https://a.example/2"}},
        {"an error after the page", "<uri>http://a.example/1</uri><error><error-info id=\"7\"/></error>",
            kVraxReplyError, {}},
        {"not well-formed after the page", "<uri>http://a.example/1</uri><b></c>", kVraxReplyUndecided, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeVraxEnvironment env;
        CVRAXUriReply reader(env);
        const std::string document
            = std::string("<?xml version=\"1.0\" ?>\n<VRAX ver=\"5.1\" seq=\"1\">") + c.inner + "</VRAX>";
        EXPECT_EQ(c.result, reader.parse(bytesOf(document)));
        EXPECT_EQ(c.urls, env.urls);
    }
}

// An upload is done only when the server names the item's online id; an
// empty id never clears one, nor does a reply refused after it set one.
TEST(VRAXReplyElementsTest, AnUploadReplyWithoutAnElementIdGivesNoResult)
{
    struct Case {
        const char* what;
        const char* reply;
        std::int32_t result;
        // A media record is of an item the server knows: it needs no id back.
        std::int32_t recordResult;
        const char* uid;
    };
    // An item whose uid starts as U1 keeps it unless the reply ends as done with a non-empty elem
    // id. The record reader also returns done when no id is given, but keeps the same uid outcome,
    // and it follows the transfer reader on errors and malformed documents.
    const Case cases[] = {
        {"id given", "<VRAX><media-xfer><elem id=\"U5\"/></media-xfer></VRAX>", kVraxReplyDone,
            kVraxReplyDone, "U5"},
        {"elem without an id", "<VRAX><media-xfer><elem/></media-xfer></VRAX>", kVraxReplyUndecided,
            kVraxReplyDone, "U1"},
        {"empty id", "<VRAX><media-xfer><elem id=\"\"/></media-xfer></VRAX>", kVraxReplyUndecided,
            kVraxReplyDone, "U1"},
        {"no elem", "<VRAX><media-xfer/></VRAX>", kVraxReplyUndecided, kVraxReplyDone, "U1"},
        {"id on another element", "<VRAX><media-xfer id=\"U5\"/></VRAX>", kVraxReplyUndecided, kVraxReplyDone,
            "U1"},
        {"error still an error", "<VRAX><error/></VRAX>", kVraxReplyError, kVraxReplyError, "U1"},
        // A reply refused after its id leaves the item as it was.
        {"error after the id", "<VRAX><media-xfer><elem id=\"U5\"/></media-xfer><error/></VRAX>",
            kVraxReplyError, kVraxReplyError, "U1"},
        {"not well-formed after the id", "<VRAX><media-xfer><elem id=\"U5\"/><b></c></media-xfer></VRAX>",
            kVraxReplyUndecided, kVraxReplyUndecided, "U1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeVraxEnvironment env;
        CVXLMediaItem item;
        item.setUid("U1");
        CVXLOnlineUploadRequest request(0);
        request.item = &item;
        CVRAXMediaXferReply reader(env);
        reader.setUpload(&request);
        EXPECT_EQ(reader.parse(bytesOf(c.reply)), c.result);
        EXPECT_STREQ(item.uid().c_str(), c.uid);
        // A media record's reply is the same document, read for its item.
        CVXLMediaItem record;
        record.setUid("U1");
        CVRAXUploadReply recordReader(env);
        recordReader.setItem(&record);
        EXPECT_EQ(recordReader.parse(bytesOf(c.reply)), c.recordResult) << "media record";
        EXPECT_STREQ(record.uid().c_str(), c.uid) << "media record";
    }
    // One reply's id does not carry over to the next.
    FakeVraxEnvironment env;
    CVXLMediaItem item;
    CVXLOnlineUploadRequest request(0);
    request.item = &item;
    CVRAXMediaXferReply reader(env);
    reader.setUpload(&request);
    EXPECT_EQ(
        reader.parse(bytesOf("<VRAX><media-xfer><elem id=\"U5\"/></media-xfer></VRAX>")), kVraxReplyDone);
    EXPECT_EQ(reader.parse(bytesOf("<VRAX><media-xfer/></VRAX>")), kVraxReplyUndecided);
    CVRAXUploadReply recordReader(env);
    recordReader.setItem(&item);
    EXPECT_EQ(recordReader.parse(bytesOf("<VRAX><media-xfer><elem id=\"U6\"/></media-xfer></VRAX>")),
        kVraxReplyDone);
    EXPECT_EQ(recordReader.parse(bytesOf("<VRAX><media-xfer/></VRAX>")), kVraxReplyDone);
    EXPECT_STREQ(item.uid().c_str(), "U6");
}

TEST(VRAXReplyElementsTest, AContainerIdIsKeptOnlyForAnAlbumOperation)
{
    const CVXLByteBuffer reply
        = bytesOf("<VRAX><container-update><container id=\"A99\"/></container-update></VRAX>");
    // The same reply is read both for an album operation and for an item operation. Only the album
    // operation replaces the request's container id A7 with the reply's A99.
    for (const bool albumOperation : {true, false}) {
        SCOPED_TRACE(albumOperation);
        FakeVraxEnvironment env;
        CVRAXContainerOperation operation;
        operation.containerId = "A7";
        CVRAXContainerRequest request(env);
        if (albumOperation)
            request.setContainerOperation(&operation);
        else
            request.setItemOperation(&operation);
        CVRAXContainerReply reader(env);
        reader.setRequest(&request);
        EXPECT_EQ(reader.parse(reply), kVraxReplyDone);
        EXPECT_EQ(request.containerId(), albumOperation ? "A99" : "A7");
    }
}

} // namespace
