#include "engine/transport/http/VXLHttpRequestComposer.h"

#include "engine/transport/http/VXLHttpRequest.h"
#include "engine/transport/net/VXLHttpSettings.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct ComposerCase {
    const char* what;
    std::int32_t method;
    const char* url;
    const char* proxy;
    std::uint32_t flags; // besides HTTP/1.1 or 1.0
    bool http10;
    const char* ownHeader; // "Name: value" set by the requester, or ""
    const char* extra; // configured extra lines
    const char* expected; // the whole head
};

TEST(HttpRequestComposer, ComposesHeads)
{
    const ComposerCase cases[] = {
        {"direct GET: path and query, Host without default port, no fragment", CVXLHttpRequest::kGet,
            "http://Mms.Example:80/a/b?x=1#frag", "", 0, false, "", "",
            "GET /a/b?x=1 HTTP/1.1\r\nHost: mms.example\r\nCache-Control: no-transform\r\nAccept: */*\r\n"
            "From: 4155550100\r\nUser-Agent: Tessel/1\r\nx-vxl-ver: 5.5.6\r\n\r\n"},
        {"numeric host with a port keeps both in Host", CVXLHttpRequest::kGet, "http://127.0.0.1:8080/x", "",
            0, false, "", "",
            "GET /x HTTP/1.1\r\nHost: 127.0.0.1:8080\r\nCache-Control: no-transform\r\nAccept: */*\r\n"
            "From: 4155550100\r\nUser-Agent: Tessel/1\r\nx-vxl-ver: 5.5.6\r\n\r\n"},
        {"through the proxy: absolute URI, NAI credentials", CVXLHttpRequest::kGet, "http://10.1.2.3/m?q#f",
            "http://user@nai.example:qtz@127.0.0.1:3128/", 0, false, "", "",
            "GET http://10.1.2.3/m?q HTTP/1.1\r\nHost: 10.1.2.3\r\nCache-Control: no-transform, no-store, "
            "no-cache\r\n"
            "Accept: */*\r\nFrom: 4155550100\r\nUser-Agent: Tessel/1\r\nx-vxl-ver: 5.5.6\r\n"
            "Proxy-Authorization: Basic dXNlckBuYWkuZXhhbXBsZTpxdHo=\r\nProxy-Connection: "
            "Keep-Alive\r\n\r\n"},
        {"proxy without user information: no credentials", CVXLHttpRequest::kHead, "http://h/",
            "http://127.0.0.1:3128/", 0, true, "", "",
            "HEAD http://h/ HTTP/1.0\r\nHost: h\r\nCache-Control: no-transform, no-store, "
            "no-cache\r\nAccept: */*\r\n"
            "From: 4155550100\r\nUser-Agent: Tessel/1\r\nx-vxl-ver: 5.5.6\r\nProxy-Connection: "
            "Keep-Alive\r\n\r\n"},
        {"own Cache-Control in another case stays; POST with length", CVXLHttpRequest::kPost, "http://h/p",
            "", CVXLHttpRequest::kFlagContentLength, false, "cache-control: private", "",
            "POST /p HTTP/1.1\r\ncache-control: private\r\nHost: h\r\nAccept: */*\r\nFrom: 4155550100\r\n"
            "User-Agent: Tessel/1\r\nx-vxl-ver: 5.5.6\r\nContent-Length: 12\r\n\r\n"},
        {"HTTP/1.1 POST without a length is chunked", CVXLHttpRequest::kPost, "http://h/p", "", 0, false, "",
            "",
            "POST /p HTTP/1.1\r\nHost: h\r\nCache-Control: no-transform\r\nAccept: */*\r\nFrom: "
            "4155550100\r\n"
            "User-Agent: Tessel/1\r\nx-vxl-ver: 5.5.6\r\nTransfer-Encoding: chunked\r\n\r\n"},
        {"HTTP/1.0 POST without a length gets neither", CVXLHttpRequest::kPost, "http://h/p", "", 0, true, "",
            "",
            "POST /p HTTP/1.0\r\nHost: h\r\nCache-Control: no-transform\r\nAccept: */*\r\nFrom: "
            "4155550100\r\n"
            "User-Agent: Tessel/1\r\nx-vxl-ver: 5.5.6\r\n\r\n"},
        {"extra lines with a bare LF and no final line end", CVXLHttpRequest::kGet, "http://h/", "", 0, false,
            "", "X-A: 1\nX-B: 2",
            "GET / HTTP/1.1\r\nHost: h\r\nCache-Control: no-transform\r\nAccept: */*\r\nFrom: 4155550100\r\n"
            "User-Agent: Tessel/1\r\nx-vxl-ver: 5.5.6\r\nX-A: 1\r\nX-B: 2\r\n\r\n"},
    };
    for (const ComposerCase& c : cases) {
        CVXLHttpSettings settings;
        settings.userAgent = "Tessel/1";
        settings.userName = "4155550100";
        settings.extraHeaders = c.extra;
        CVXLHttpRequest request(c.method, 27);
        request.reset(c.proxy);
        request.setUrl(c.url);
        if (c.http10)
            request.setHttp10();
        if (c.flags & CVXLHttpRequest::kFlagContentLength)
            request.setContentLength(12);
        std::string own = c.ownHeader;
        if (!own.empty()) {
            const std::size_t colon = own.find(": ");
            request.setHeader(own.substr(0, colon).c_str(), own.substr(colon + 2).c_str());
        }
        EXPECT_EQ(std::string(c.expected), CVXLHttpRequestComposer::composeHead(request, settings).c_str())
            << c.what;
    }
}

// Version bits other than exactly HTTP/1.1 send HTTP/1.0, without chunks.
TEST(HttpRequestComposer, BothVersionBitsComposeAnHttp10Head)
{
    CVXLHttpSettings settings;
    CVXLHttpRequest request(CVXLHttpRequest::kPost, 27);
    request.reset("");
    request.setUrl("http://h/p");
    request.setFlag(CVXLHttpRequest::kFlagHttp10);
    const std::string head = CVXLHttpRequestComposer::composeHead(request, settings).c_str();
    EXPECT_EQ(head.rfind("POST /p HTTP/1.0\r\n", 0), 0u) << head;
    EXPECT_EQ(head.find("Transfer-Encoding"), std::string::npos) << head;
}

TEST(HttpRequestComposer, AGivenContentLengthHeaderSetsTheLength)
{
    CVXLHttpSettings settings;
    CVXLHttpRequest request(CVXLHttpRequest::kPost, 27);
    request.reset("");
    request.setUrl("http://h/");
    request.setHeader("content-length", "321");
    CVXLHttpRequestComposer::composeHead(request, settings);
    EXPECT_TRUE(request.hasFlag(CVXLHttpRequest::kFlagContentLength));
    EXPECT_FALSE(request.hasFlag(CVXLHttpRequest::kFlagChunkedBody));
    EXPECT_EQ(321u, request.contentLength());
}

// Set up front, the engine's headers keep their place and their values
// (Cache-Control without the proxy's directives); the requester's own
// replace them in place, and the defaults add only what is missing.
TEST(HttpRequestComposer, EngineHeadersSetUpFrontKeepTheirPlace)
{
    CVXLHttpSettings settings;
    settings.userAgent = "Tessel/1";
    settings.userName = "4155550100";
    CVXLHttpRequest request(CVXLHttpRequest::kGet, 26);
    request.reset("http://nai:qtz@10.0.0.1:80/");
    request.setUrl("http://h.example:8080/x?q=1");
    request.setHttp10();
    CVXLHttpRequestComposer::setEngineHeaders(request, settings);
    request.setHeader("Accept", "application/vnd.wap.mms-message");
    EXPECT_EQ(
        std::string("GET http://h.example:8080/x?q=1 HTTP/1.0\r\n"
                    "x-vxl-ver: 5.5.6\r\nUser-Agent: Tessel/1\r\nX-QV-Device-Id: 4155550100\r\n"
                    "Accept: application/vnd.wap.mms-message\r\nCache-Control: no-transform\r\n"
                    "Host: h.example:8080\r\nFrom: 4155550100\r\nProxy-Authorization: Basic bmFpOnF0eg==\r\n"
                    "Proxy-Connection: Keep-Alive\r\n\r\n"),
        CVXLHttpRequestComposer::composeHead(request, settings).c_str());
}

} // namespace

namespace {

TEST(HttpRequestComposer, RefusesLineEndsInHeaderFields)
{
    const struct {
        const char* name;
        const char* value;
        bool safe;
    } cases[] = {
        {"X-Note", "plain words: with a colon", true},
        {"X-Note", "a\r\nHost: elsewhere.example", false},
        {"X-Note", "a\nb", false},
        {"X-Note", "a\rb", false},
        {"X-Note", "ends in a line end\r\n", false},
        {"X-Bad\r\nName", "v", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        CVXLHttpRequest request(CVXLHttpRequest::kGet, 26);
        request.reset(CVXLString());
        request.setUrl("http://a.example/x");
        request.setHeader(CVXLString(c.name), CVXLString(c.value));
        EXPECT_EQ(c.safe, CVXLHttpRequestComposer::hasSafeFields(request));
    }
}

// The URL gives the request line and the Host header: a line end in it
// would end the head early as one in a header would.
TEST(HttpRequestComposer, RefusesLineEndsInTheUrl)
{
    const struct {
        const char* url;
        bool safe;
    } cases[] = {
        {"http://a.example/x?q=a%0D%0Ab", true},
        {"http://a.example/x\r\nHost: elsewhere.example", false},
        {"http://a.example/x?q=1\nX-Injected: 1", false},
        {"http://a.exa\r\nmple/x", false},
        {"http://a.example/x\r", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        CVXLHttpRequest request(CVXLHttpRequest::kGet, 26);
        request.reset(CVXLString());
        request.setUrl(c.url);
        EXPECT_EQ(c.safe, CVXLHttpRequestComposer::hasSafeFields(request));
    }
}

} // namespace
