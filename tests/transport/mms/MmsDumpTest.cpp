/*
 * Runs the built mms-dump tool as a child process with its error output merged into its standard
 * output. One test checks the printed header and part lines for a sample send request. The other
 * checks exit status 1 and the refusal message for a truncated file, and status 2 for a path that
 * does not exist.
 */
#include "tests/support/TestProcess.h"
#include "tests/transport/MmsTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/wait.h>

namespace {

struct DumpOutcome {
    int status;
    std::string output;
};

DumpOutcome dump(const std::string& arguments)
{
    // Redirecting stderr into the captured output lets the refusal message be searched for.
    const std::string command = std::string(TESSEL_BINARY_DIR) + "/bin/mms-dump " + arguments + " 2>&1";
    const TestCommandResult result = testRunCommand(command);
    return DumpOutcome {result.status, result.output};
}

TEST(MmsDump, PrintsHeadersAndParts)
{
    const DumpOutcome run = dump(mmstest::samplePath("send_req.mms"));
    ASSERT_EQ(run.status, 0) << run.output;
    for (const char* line : {"X-Mms-Message-Type: 1\n", "X-Mms-Transaction-ID: T0001\n", "Date: 1700000000\n",
             "From: +15550001111/TYPE=PLMN [token=2]\n", "To: alice@example.com\n",
             "Subject: Test subject [charset=utf-8]\n",
             "body: application/vnd.wap.multipart.related, 2 parts\n", "  type: application/smil\n",
             "part 1: type=application/smil name= content-id=<smil> content-location=smil.xml "
             "size=216 offset=178\n",
             "part 2: type=text/plain name= content-id=<text> content-location=text.txt size=26 "
             "offset=419\n"})
        EXPECT_NE(run.output.find(line), std::string::npos) << line << "in\n" << run.output;
}

TEST(MmsDump, RefusesWhatItCannotDecode)
{
    // mkstemp rewrites the trailing XXXXXX in place, so the template must be a writable array.
    char path[] = "/tmp/mms-dump-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    const unsigned char cut[] = {0x8C, 0x80, 0x98, 'T'};
    ASSERT_EQ(write(fd, cut, sizeof cut), static_cast<ssize_t>(sizeof cut));
    close(fd);
    const DumpOutcome run = dump(path);
    // The file is removed right after the run, before any expectation can fail.
    unlink(path);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("not a decodable MMS PDU"), std::string::npos) << run.output;
    // A missing file gets its own status, 2, distinct from the 1 for undecodable content.
    EXPECT_EQ(dump("/nonexistent/x.mms").status, 2);
}

} // namespace
