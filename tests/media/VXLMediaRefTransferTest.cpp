/*
 * Checks that a media reference reads a whole host file through the file store manager and hands
 * every byte, once, to a listener. Each case builds a fresh rig whose runner hosts the reference's
 * jobs. It submits one request from inside a handle's scope and drives the tree until idle. It
 * then drives again after the handle is gone and expects the runner to have no children left. The
 * destination's records (totals, ends, nesting depth, offer sizes, bytes) are checked, and the
 * received bytes are compared with the source directly or through hashes taken by a Python
 * process.
 */
#include "engine/files/VXLFileStoreManager.h"
#include "engine/media/VXLMediaRef.h"
#include "engine/media/VXLMediaRefHandle.h"
#include "tests/media/MediaTestSupport.h"
#include "tests/support/FileStoreFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The same bytes hashed by an outside tool, so a fault shared by our reader
// and our comparison cannot hide.
std::string sha256Pair(const FileStoreFixture& f, const std::string& first, const std::string& second)
{
    // Python prints one 64-digit hex digest and a newline per path, so two files give 130
    // characters. Each path is single-quoted for the shell.
    return FileStoreFixture::runPython(
        "-c \"import hashlib,sys; [print(hashlib.sha256(open(p,'rb').read()).hexdigest()) for p in "
        "sys.argv[1:]]\" '"
        + f.hostFile(first) + "' '" + f.hostFile(second) + "'");
}

// A file store manager and a job runner on the root, which reference
// jobs run under.
struct MediaRefTransferRig {
    FileStoreFixture f;
    CJobRunner runner;
    CVXLFileStoreManager files;

    // Both jobs are attached and the driver is run to idle before the root is given the runner
    // that reference jobs run under.
    MediaRefTransferRig()
    {
        f.driver.attach(&runner);
        files.setFileStore(&f.store);
        f.driver.attach(&files);
        f.driver.runUntilIdle();
        f.driver.root().setJobRunner(&runner);
    }
};

} // namespace

TEST(VXLMediaRefTransfer, FiveMegabytesFromAFileReachTheDestination)
{
    // perCall is the most the destination takes per call (0 for whole chunks); zeroCalls is how
    // many calls at first take nothing.
    struct Case {
        const char* what;
        std::uint32_t perCall;
        int zeroCalls;
    };
    const Case cases[] = {
        {"whole chunks", 0, 0},
        {"1,000 bytes per call", 1000, 0},
        {"nothing taken at first, then resumed", 0, 40},
    };
    // 5 × 1024 × 1024 = 5,242,880 bytes, built once and shared by every case.
    const std::string bytes = FileStoreFixture::randomBytes(5 * 1024 * 1024, 26);
    for (const Case& c : cases) {
        // A new rig per case, so no job, file or runner state carries from one case to the next.
        MediaRefTransferRig rig;
        FileStoreFixture& f = rig.f;
        CJobRunner& runner = rig.runner;
        CVXLFileStoreManager& files = rig.files;
        f.writeHostFile("big.jpg", bytes);

        TestDestination destination;
        destination.perCall = c.perCall;
        destination.zeroCalls = c.zeroCalls;
        {
            CVXLMediaRefHandle handle;
            handle.setMimeType("image/jpeg");
            handle.addEntry("big.jpg", "image/jpeg", &files, 2048, 1536, -1, true);
            handle.get()->setSizeClass(CVXLMediaRef::kSizeOriginal);
            handle.get()->setListener(&destination);
            ASSERT_EQ(handle.get()->submitRequest(), 1) << c.what;
            // The step cap only bounds a transfer that never ends; reaching 1,000,000 steps fails
            // the case.
            const int steps = f.driver.runUntilIdle(1000000);
            EXPECT_LT(steps, 1000000) << c.what;
        }
        // The handle has gone out of scope; running again lets the reference be deleted, which the
        // next check sees as a runner with no children.
        f.driver.runUntilIdle();
        EXPECT_FALSE(runner.hasChildren()) << c.what << ": the reference was deleted";
        // The root is detached from the runner so it holds no pointer to it once the rig is
        // destroyed at the end of the iteration.
        f.driver.root().setJobRunner(nullptr);

        // A single total equal to the file size, 5,242,880, with no partial totals.
        EXPECT_EQ(destination.totals, std::vector<std::int32_t> {static_cast<std::int32_t>(bytes.size())})
            << c.what;
        EXPECT_EQ(destination.ends, 1) << c.what;
        EXPECT_EQ(destination.maxDepth, 1) << c.what << ": partial consumes must not nest";
        // Even the case that started with 40 must end with zeroCalls back at 0.
        EXPECT_EQ(destination.zeroCalls, 0) << c.what;
        ASSERT_EQ(destination.bytes.size(), bytes.size()) << c.what;
        for (std::uint32_t offered : destination.offers)
            EXPECT_LE(offered, 512000u) << c.what;
        f.writeHostFile("received.bin", destination.bytes);
        const std::string hashes = sha256Pair(f, "big.jpg", "received.bin");
        // Two digests of 65 characters each; the halves are then compared.
        ASSERT_EQ(hashes.size(), 2u * 65u) << hashes;
        EXPECT_EQ(hashes.substr(0, 65), hashes.substr(65)) << c.what;
    }
}

// The lender sizes the file as it is now; the size recorded at its import
// (the rendition's length hint) would show a picture edited since cut, or
// wait for bytes a shrunk one no longer has.
TEST(VXLMediaRefTransfer, APictureEditedSinceItsImportArrivesAsItIsNow)
{
    // imported is the length hint recorded at import; now is the file's size when it is read.
    struct Case {
        const char* what;
        std::int32_t imported;
        std::size_t now;
    };
    const Case cases[] = {
        {"grown", 7000, 9000},
        {"shrunk", 7000, 5000},
        {"unchanged", 7000, 7000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MediaRefTransferRig rig;
        FileStoreFixture& f = rig.f;
        CVXLFileStoreManager& files = rig.files;
        const std::string bytes = FileStoreFixture::randomBytes(c.now, 7);
        f.writeHostFile("edited.jpg", bytes);

        TestDestination destination;
        {
            CVXLMediaRefHandle handle;
            handle.setMimeType("image/jpeg");
            // Width and height are -1 here; c.imported is passed as the length hint.
            handle.addEntry("edited.jpg", "image/jpeg", &files, -1, -1, c.imported, true);
            handle.get()->setSizeClass(CVXLMediaRef::kSizeOriginal);
            handle.get()->setListener(&destination);
            ASSERT_EQ(handle.get()->submitRequest(), 1);
            EXPECT_LT(f.driver.runUntilIdle(100000), 100000);
        }
        f.driver.runUntilIdle();
        f.driver.root().setJobRunner(nullptr);

        // For example, "grown" must report 9000, not the hint of 7000, and "shrunk" 5000.
        EXPECT_EQ(destination.totals, std::vector<std::int32_t> {static_cast<std::int32_t>(c.now)});
        EXPECT_EQ(destination.ends, 1);
        EXPECT_TRUE(destination.bytes == bytes) << destination.bytes.size() << " bytes arrived";
    }
}
