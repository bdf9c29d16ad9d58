/*
 * Drives the voice recorder control against a clock that moves only when a test advances it,
 * inside a temporary device folder, and checks both the notifications its owner window receives
 * and the wave file it leaves behind. Each test creates a control whose parent is a MemoOwner,
 * sends it record, play and stop messages, advances the clock between them and pumps queued
 * messages before comparing the whole list of codes. Memo length follows the clock at 8000 frames
 * a second: 1000 ms gives 8000 samples and 3400 ms gives 27200. The last three tests exercise the
 * wave reader and writer directly.
 */
#include "platform/media/VoiceRecorder.h"
#include "platform/kernel/Clock.h"
#include "platform/media/WaveFile.h"
#include "platform/ui/ListView.h"
#include "platform/ui/WindowSystem.h"
#include "tests/support/ExternalTool.h"
#include "tests/support/PlantedFiles.h"
#include "tests/support/TempDeviceRoot.h"
#include "tests/support/TestProcess.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

using namespace tessel;
using namespace tessel::media;

namespace {

// A driven clock and the temporary folder the memos go to.
struct VoiceClock {
    explicit VoiceClock(const TempDeviceRoot& root)
    {
        // The clock is taken over before any control exists, so every memo's length comes only
        // from the advanceClock calls in the test.
        kernel::driveClock(50'000, 0);
        // The create record names \Temp\WTS1.wav, so this folder must exist before a recording can
        // write there.
        root.makeFolder("Temp");
    }
    ~VoiceClock() { kernel::releaseClock(); }
};

// The element's stand-in: keeps the recorder's notification codes and may
// act on one.
class MemoOwner : public ui::Window {
public:
    // Codes in arrival order; tests compare the whole vector, so a missing, extra or reordered
    // notification fails.
    std::vector<int> codes;
    // Runs inside the notification, while the control is still in the middle of its own call, so a
    // test can advance the clock, post a stop or replace the control at that exact moment.
    std::function<void(int)> onCode;

    std::int64_t windowProc(std::uint32_t message, std::uint64_t wParam, std::int64_t lParam) override
    {
        if (message == ui::kWmNotify) {
            // For a notify message lParam carries a pointer to the header; only its code is kept.
            const int code = reinterpret_cast<const ui::NotifyHeader*>(lParam)->code;
            codes.push_back(code);
            if (onCode)
                onCode(code);
            return 0;
        }
        return Window::windowProc(message, wParam, lParam);
    }
};

// Handles every queued message until the queue is empty, so anything the control has posted, such
// as the end of a playback, is seen before codes are checked.
void pumpAll()
{
    ui::Message message;
    while (ui::peekMessage(&message, true))
        ui::dispatchMessage(message);
}

// Builds a create record whose parent is the owner, so notifications reach MemoOwner; size keeps
// its default, which one test overrides to 32 to see the create refused.
VoiceRecorderCreate recorderRecord(const MemoOwner& owner, std::uint32_t style)
{
    VoiceRecorderCreate create;
    create.style = style;
    create.x = 240;
    create.y = 320;
    create.parent = owner.handle();
    create.controlId = 0xE01;
    create.fileName = u"\\Temp\\WTS1.wav";
    return create;
}

std::vector<std::int16_t> ramp(std::size_t count)
{
    std::vector<std::int16_t> samples(count);
    for (std::size_t i = 0; i < count; ++i)
        samples[i] = static_cast<std::int16_t>(i * 7 % 4000 - 2000);
    return samples;
}

// A device with a driven clock and the element that owns the recorder.
class VoiceRecorderTest : public ::testing::Test {
protected:
    // The owner is created in the body, after root and clock are built, and destroyed before
    // either of them goes away.
    VoiceRecorderTest() { owner.create(u"Element", u""); }
    ~VoiceRecorderTest() override { owner.destroy(); }

    // Declaration order matters: the clock's constructor uses root, so root must be built first;
    // it is also destroyed last.
    TempDeviceRoot root;
    VoiceClock clock {root};
    MemoOwner owner;
};

TEST_F(VoiceRecorderTest, ARecordingOfThreePointFourSecondsIsAWaveFileOf27200FramesThatOtherReadersAgreeOn)
{
    const ui::WindowHandle control = voiceRecorderCreate(recorderRecord(owner, kVrsNoMove | kVrsNoOkCancel));
    ASSERT_NE(control, 0u);
    ui::sendMessage(control, kVrmRecord, 0, 0);
    // 3400 ms at 8000 frames a second is 27200 frames.
    kernel::advanceClock(3400);
    ui::sendMessage(control, kVrmStop, 0, 0);

    const std::string wav = root.hostPath("Temp/WTS1.wav");
    // Python's wave module prints channels, rate, sample width in bytes and frame count, in that
    // order.
    const TestCommandResult python = testRunCommand(testPython()
        + " -c 'import sys, wave; w = wave.open(sys.argv[1]); "
          "print(w.getnchannels(), w.getframerate(), w.getsampwidth(), w.getnframes())' "
        + wav);
    EXPECT_EQ(python.status, 0);
    EXPECT_EQ(python.output, "1 8000 2 27200\n");

    const std::string bytes = root.readFile("Temp/WTS1.wav");
    // A 44-byte header plus two bytes a frame: 44 + 54400 = 54444 bytes.
    EXPECT_EQ(bytes.size(), 44u + 27200u * 2) << "header and samples, nothing else";

    TESSEL_REQUIRE_TOOL(testToolSox());
    const TestCommandResult sox = testRunCommand("sox --i " + wav);
    EXPECT_EQ(sox.status, 0);
    EXPECT_NE(sox.output.find("Channels       : 1"), std::string::npos) << sox.output;
    EXPECT_NE(sox.output.find("Sample Rate    : 8000"), std::string::npos) << sox.output;
    EXPECT_NE(sox.output.find("Precision      : 16-bit"), std::string::npos) << sox.output;
    EXPECT_NE(sox.output.find("27200 samples"), std::string::npos) << sox.output;
    EXPECT_NE(sox.output.find("Signed Integer PCM"), std::string::npos) << sox.output;
    ui::sendMessage(control, ui::kWmClose, 0, 0);
}

TEST_F(VoiceRecorderTest, RecordStopPlayStopDiscardNotifiesInThatOrderAndPlayingKeepsTheMemosLength)
{
    const ui::WindowHandle control = voiceRecorderCreate(recorderRecord(owner, kVrsNoMove | kVrsNoOkCancel));
    ASSERT_NE(control, 0u);

    ui::sendMessage(control, kVrmRecord, 0, 0);
    // The file exists as soon as recording starts, before any stop.
    EXPECT_TRUE(root.exists("Temp/WTS1.wav")) << "a recording has a complete file from its start";
    kernel::advanceClock(2000);
    ui::sendMessage(control, kVrmStop, 0, 0);
    ui::sendMessage(control, kVrmPlay, 0, 0);
    // One millisecond short of the 2000 ms memo, so the playback has not ended and no play-stop
    // code may appear yet.
    kernel::advanceClock(1999);
    pumpAll();
    EXPECT_EQ(owner.codes, (std::vector<int> {kVrnRecordStart, kVrnRecordStop, kVrnPlayStart}))
        << "still playing";
    ui::sendMessage(control, kVrmStop, 0, 0);
    // Cancel after an explicit stop discards: a Discarded code, the file removed and the window
    // destroyed.
    ui::sendMessage(control, ui::kWmCommand, ui::kIdCancel, 0);

    EXPECT_EQ(owner.codes,
        (std::vector<int> {kVrnRecordStart, kVrnRecordStop, kVrnPlayStart, kVrnPlayStop, kVrnDiscarded}));
    EXPECT_FALSE(root.exists("Temp/WTS1.wav")) << "a discarded memo is gone";
    EXPECT_EQ(ui::windowFromHandle(control), nullptr) << "the control closed";

    // Played to its end, the playback stops by itself.
    owner.codes.clear();
    const ui::WindowHandle again = voiceRecorderCreate(recorderRecord(owner, kVrsNoMove | kVrsNoOkCancel));
    ui::sendMessage(again, kVrmRecord, 0, 0);
    kernel::advanceClock(1000);
    // Playing while recording first yields the record-stop code, then play-start.
    ui::sendMessage(again, kVrmPlay, 0, 0); // stops the recording first
    // Exactly the memo's 1000 ms, so after pumping, the playback has ended by itself.
    kernel::advanceClock(1000);
    pumpAll();
    EXPECT_EQ(owner.codes, (std::vector<int> {kVrnRecordStart, kVrnRecordStop, kVrnPlayStart, kVrnPlayStop}));
    ui::sendMessage(again, ui::kWmClose, 0, 0);
    EXPECT_EQ(owner.codes.back(), kVrnClosed);
    EXPECT_TRUE(root.exists("Temp/WTS1.wav")) << "closing keeps the memo";
}

TEST_F(VoiceRecorderTest, TheModalKeyModeRecordsUntilTheBroadcastStopAndReturnsDismissed)
{
    // The element's time limit: the clock runs on while the control's own loop waits.
    owner.onCode = [](int code) {
        if (code == kVrnRecordStart) {
            // Advanced inside the record-start notification, so 10,000 ms pass while the modal
            // loop waits; 80,000 samples result.
            kernel::advanceClock(10'000);
            ui::postMessage(ui::kBroadcast, kVrmStop, 0, 0);
        }
    };
    // The modal create returns only after its loop ends, so the codes can be checked on the very
    // next line.
    voiceRecorderCreate(recorderRecord(owner, kVrsNoMove | kVrsModal | kVrsStopDismiss | kVrsRecordMode));
    EXPECT_EQ(owner.codes, (std::vector<int> {kVrnRecordStart, kVrnRecordStop, kVrnClosed}));
    WaveSamples wave;
    ASSERT_TRUE(readWaveFile(root.hostPath("Temp/WTS1.wav"), &wave));
    EXPECT_EQ(wave.samples.size(), 80'000u);

    // Listening in play mode ends with the memo's end.
    owner.codes.clear();
    owner.onCode = [](int code) {
        // The 10 s memo plays to its end within this advance, and the dismiss style then closes
        // the control.
        if (code == kVrnPlayStart)
            kernel::advanceClock(10'000);
    };
    voiceRecorderCreate(recorderRecord(owner, kVrsNoMove | kVrsModal | kVrsStopDismiss | kVrsPlayMode));
    EXPECT_EQ(owner.codes, (std::vector<int> {kVrnPlayStart, kVrnPlayStop, kVrnClosed}));
}

TEST_F(VoiceRecorderTest, SamplesComeFromTheDevicesVoiceInputOrAreSilence)
{
    // Inputs: an 8 kHz 4000-frame ramp, a 16 kHz 8000-frame ramp, a header cut inside its format
    // chunk, a missing file, a pipe, and a path leaving the device root.
    root.makeFolder("Audio");
    ASSERT_TRUE(writeWaveFile(root.hostPath("Audio/voice.wav"), ramp(4000)));
    ASSERT_TRUE(writeWaveFile(root.hostPath("Audio/voice16k.wav"), ramp(8000), 16000));
    root.writeFile("Audio/broken.wav", "RIFF\x10\0\0\0WAVEfmt ");
    // Opening it would wait for a writer that never comes.
    ASSERT_EQ(::mkfifo(root.hostPath("Audio/pipe.wav").c_str(), 0644), 0);

    struct Case {
        const char* input;
        std::vector<std::int16_t> expectedStart; // then silence after the input's end
        std::size_t inputFrames;
    } cases[] = {
        {"", {}, 0},
        {"\\Audio\\voice.wav", ramp(4000), 4000},
        {"\\Audio\\voice16k.wav", {}, 4000}, // every second sample of the 16 kHz input
        {"\\Audio\\broken.wav", {}, 0},
        {"\\Audio\\missing.wav", {}, 0},
        {"\\Audio\\pipe.wav", {}, 0},
        {"..\\outside.wav", {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        // Written before each create, so every control reads its own case's input setting.
        root.writeDeviceConf(std::string("voice.input = ") + c.input + "\n");
        const ui::WindowHandle control = voiceRecorderCreate(recorderRecord(owner, kVrsNoMove));
        ui::sendMessage(control, kVrmRecord, 0, 0);
        kernel::advanceClock(1000);
        ui::sendMessage(control, kVrmStop, 0, 0);
        ui::sendMessage(control, ui::kWmClose, 0, 0);
        WaveSamples wave;
        ASSERT_TRUE(readWaveFile(root.hostPath("Temp/WTS1.wav"), &wave));
        // 1000 ms always gives 8000 samples, whatever the input held.
        ASSERT_EQ(wave.samples.size(), 8000u);
        std::vector<std::int16_t> expected(8000, 0);
        const std::vector<std::int16_t> source = ramp(8000);
        for (std::size_t i = 0; i < c.inputFrames; ++i)
            expected[i] = c.expectedStart.empty() ? source[i * 2] : c.expectedStart[i];
        EXPECT_EQ(wave.samples, expected);
    }
}

TEST_F(VoiceRecorderTest, BadRecordsAndUnwritableFilesAreRefusedWithoutAHalfFile)
{
    VoiceRecorderCreate wrongSize = recorderRecord(owner, kVrsNoMove);
    wrongSize.size = 32;
    // A wrong record size or a name escaping the root gives no handle at all.
    EXPECT_EQ(voiceRecorderCreate(wrongSize), 0u);
    VoiceRecorderCreate outside = recorderRecord(owner, kVrsNoMove);
    outside.fileName = u"\\..\\memo.wav";
    EXPECT_EQ(voiceRecorderCreate(outside), 0u);

    // A folder where the file should be: recording cannot start.
    root.makeFolder("Temp/WTS1.wav");
    const ui::WindowHandle control = voiceRecorderCreate(recorderRecord(owner, kVrsNoMove));
    ASSERT_NE(control, 0u);
    ui::sendMessage(control, kVrmRecord, 0, 0);
    ui::sendMessage(control, kVrmStop, 0, 0);
    EXPECT_EQ(owner.codes, (std::vector<int> {kVrnError}));
    ui::sendMessage(control, ui::kWmClose, 0, 0);

    // A modal control that cannot record does not wait for anyone.
    owner.codes.clear();
    // The modal record mode ends at once with the error code and then Closed.
    voiceRecorderCreate(recorderRecord(owner, kVrsNoMove | kVrsModal | kVrsStopDismiss | kVrsRecordMode));
    EXPECT_EQ(owner.codes, (std::vector<int> {kVrnError, kVrnClosed}));
}

TEST_F(VoiceRecorderTest, AnOwnerThatReplacesTheRecorderFromItsNotificationLeavesBothWhole)
{
    // The element throws the control away as its recording stops and makes
    // the next memo's control at once, all inside the notification.
    const ui::WindowHandle first = voiceRecorderCreate(recorderRecord(owner, kVrsNoMove));
    ASSERT_NE(first, 0u);
    ui::WindowHandle second = 0;
    owner.onCode = [&](int code) {
        // The check on second keeps the replacement from being made twice, because the new
        // control's own stop also reaches this handler.
        if (code != kVrnRecordStop || second)
            return;
        ui::windowFromHandle(first)->destroy();
        // The second control has the stop-dismiss style, so its later stop closes it; its 500 ms
        // memo holds 4000 samples.
        second = voiceRecorderCreate(recorderRecord(owner, kVrsNoMove | kVrsStopDismiss));
    };
    ui::sendMessage(first, kVrmRecord, 0, 0);
    kernel::advanceClock(1000);
    ui::sendMessage(first, kVrmStop, 0, 0);
    EXPECT_EQ(owner.codes, (std::vector<int> {kVrnRecordStart, kVrnRecordStop}));
    EXPECT_EQ(ui::windowFromHandle(first), nullptr);
    ASSERT_NE(second, 0u);
    ASSERT_NE(ui::windowFromHandle(second), nullptr) << "the old control's stop reached the new one";

    owner.codes.clear();
    ui::sendMessage(second, kVrmRecord, 0, 0);
    kernel::advanceClock(500);
    ui::sendMessage(second, kVrmStop, 0, 0);
    EXPECT_EQ(owner.codes, (std::vector<int> {kVrnRecordStart, kVrnRecordStop, kVrnClosed}));
    WaveSamples wave;
    ASSERT_TRUE(readWaveFile(root.hostPath("Temp/WTS1.wav"), &wave));
    EXPECT_EQ(wave.samples.size(), 4000u);
}

TEST(WaveFile, ReadingChecksEveryChunkAgainstTheBytesPresent)
{
    // Builds a 44-byte header: fmt chunk of 16 bytes, given format code, one channel, 8000 Hz,
    // 16000 bytes a second, block align 2 and given bits, then the data size; the RIFF size stays
    // as placeholder text.
    auto header = [](std::uint32_t dataSize, std::uint16_t format, std::uint16_t bits) {
        std::string h = "RIFF____WAVEfmt ";
        auto put = [&](std::uint32_t v, int n) {
            for (int i = 0; i < n; ++i)
                h.push_back(static_cast<char>(v >> (8 * i)));
        };
        put(16, 4);
        put(format, 2);
        put(1, 2);
        put(8000, 4);
        put(16000, 4);
        put(2, 2);
        put(bits, 2);
        h += "data";
        put(dataSize, 4);
        return h;
    };
    struct Case {
        const char* name;
        std::string bytes;
        bool ok;
        std::size_t samples;
    } cases[] = {
        {"whole", header(4, 1, 16) + std::string("\x01\x00\xff\xff", 4), true, 2},
        {"data shorter than said", header(400, 1, 16) + std::string("\x01\x00\x02", 3), true, 1},
        {"8-bit", header(2, 1, 8) + std::string("\x80\xff", 2), true, 2},
        {"not PCM", header(4, 3, 32) + std::string(4, '\0'), false, 0},
        {"cut in the format", header(0, 1, 16).substr(0, 24), false, 0},
        {"no RIFF", "RIFX" + header(0, 1, 16).substr(4), false, 0},
        {"empty", "", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WaveSamples wave;
        EXPECT_EQ(parseWave(c.bytes, &wave), c.ok);
        if (c.ok) {
            EXPECT_EQ(wave.samples.size(), c.samples);
        }
    }
}

// A memo is written beside its name first; what already lies under that
// name (a link, a pipe) is neither written through nor waited on.
TEST(WaveFile, WritingNeverGoesThroughWhatLiesUnderItsTemporaryName)
{
    TempDeviceRoot root;
    ASSERT_TRUE(root.writeFile("precious.txt", "kept"));
    // The unlink clears the memo from the previous round; the plant then puts a link to
    // precious.txt, or a pipe, under the temporary name.
    for (Planted what : {Planted::LinkToFile, Planted::Pipe}) {
        SCOPED_TRACE(plantedName(what));
        const std::string path = root.hostPath("memo.wav");
        ::unlink(path.c_str());
        ASSERT_TRUE(plant(what, path + ".part", root.hostPath("precious.txt")));
        ASSERT_TRUE(writeWaveFile(path, {1, 2, 3}));
        WaveSamples wave;
        ASSERT_TRUE(readWaveFile(path, &wave));
        EXPECT_EQ(wave.samples, (std::vector<std::int16_t> {1, 2, 3}));
        EXPECT_EQ(root.readFile("precious.txt"), "kept");
        // The temporary name is gone after a successful write.
        EXPECT_FALSE(root.exists("memo.wav.part"));
    }
}

TEST(WaveFile, WritingRefusesARateWhoseByteRateTheHeaderCannotHold)
{
    // The header holds the rate and, beside it, two bytes a frame times the
    // rate, each in 32 bits.
    TempDeviceRoot root;
    struct Case {
        std::uint32_t rate;
        bool written;
    } cases[] = {
        {8000, true},
        {0x7FFFFFFF, true},
        {0x80000000, false},
        {0xFFFFFFFF, false},
        {0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        const std::string path = root.hostPath("rate.wav");
        ::unlink(path.c_str());
        ASSERT_EQ(writeWaveFile(path, {1, 2, 3}, c.rate), c.written);
        if (!c.written)
            continue;
        const std::string bytes = root.readFile("rate.wav");
        // 44 header bytes plus three 16-bit samples.
        ASSERT_EQ(bytes.size(), 50u);
        // Reads a little-endian 32-bit field; offset 24 holds the rate and 28 the byte rate, as in
        // the header built above.
        auto field = [&](std::size_t at) {
            std::uint32_t v = 0;
            for (int i = 3; i >= 0; --i)
                v = v << 8 | static_cast<std::uint8_t>(bytes[at + static_cast<std::size_t>(i)]);
            return v;
        };
        EXPECT_EQ(field(24), c.rate);
        // Widened to 64 bits, so doubling 0x7FFFFFFF cannot wrap on this side of the comparison.
        EXPECT_EQ(field(28), static_cast<std::uint64_t>(c.rate) * 2);
    }
}

} // namespace
