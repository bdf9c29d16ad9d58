/*
 * Voice memo element that records into a temporary .wav file through the platform voice recorder
 * control and gives the file to the field's audio element on Store. In touch mode one hidden,
 * non-modal recorder stays alive and is driven by messages. Otherwise each Record or Play creates
 * a modal control whose call returns only when it closes. Menu commands, recorder notifications
 * and timers share the flags recording_, playing_, hasMemo_, memoChanged_ and handedOver_ and the
 * start and end ticks. Each state change goes through SetCommandState, which enables one of
 * Record, Play or Stop and lays the element out again. The file is deleted on Remove or destroy
 * unless Store handed it over, and the next Record after a hand-over takes a new name.
 */
#include "ui/Elements/WinTSElementAudioInput.h"

#include "engine/core/base/VXLElement.h"
#include "engine/screens/elements/VXLAudioElement.h"
#include "platform/kernel/Clock.h"
#include "platform/kernel/DeviceRoot.h"
#include "platform/kernel/TextCodec.h"
#include "platform/media/VoiceRecorder.h"
#include "platform/tesselres/ResourceImages.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/ListView.h"
#include "platform/ui/SystemMetrics.h"
#include "platform/ui/WindowSystem.h"
#include "ui/WinTSFileSource.h"
#include "ui/WinTSHelpers.h"
#include "ui/WinTSLog.h"
#include "ui/WinTSRegistry.h"
#include "ui/WinTSStorage.h"

#include <algorithm>
#include <unistd.h>

using tessel::ui::Rect;
namespace media = tessel::media;

namespace {

// A new temporary name with ".wav" for ".tmp".
std::u16string newMemoPath()
{
    std::u16string path = NextTempFileName();
    const std::u16string tmp = u".tmp";
    // The size check keeps compare in range for names shorter than ".tmp"; names without that
    // ending come back unchanged.
    if (path.size() >= tmp.size() && path.compare(path.size() - tmp.size(), tmp.size(), tmp) == 0)
        path.replace(path.size() - tmp.size(), tmp.size(), u".wav");
    return path;
}

} // namespace

CWinTSElementAudioInput::CWinTSElementAudioInput(const WinTSElementLink& link)
    : CWinTSElement(u"CWinTSElementAudioInput", link)
    , memoPath_(newMemoPath())
    , durationFont_(RegistryFont(u"ElementAudioDuration"))
    , touchMode_(IsPocketPC())
{
    // kDefaultTimeLimit is also what the read leaves when VoiceTimeLimit is not stored.
    registryReadDword(u"UIConfig", u"VoiceTimeLimit", &timeLimit_, kDefaultTimeLimit);
    // A limit of 0 would end every recording at once: it takes the default.
    if (timeLimit_ == 0)
        timeLimit_ = kDefaultTimeLimit;
    // The cap bounds timeLimit_ * 1000, the value passed to the limit and progress timers.
    timeLimit_ = std::min(timeLimit_, kMaxTimeLimit);
    // The menu order is set here, so GetMenuItem positions follow it among the enabled entries.
    AddMenuItem(kRecord, u"Record");
    AddMenuItem(kPlay, u"Play");
    AddMenuItem(kStop, u"Stop");
    AddMenuItem(kRemove, u"Remove");
}

CWinTSElementAudioInput::~CWinTSElementAudioInput()
{
    destroy();
}

CVXLAudioElement* CWinTSElementAudioInput::audio() const
{
    // Null when there is no value or the value is not audio.
    CVXLElement* value = fieldValue();
    return value ? value->asAudio() : nullptr;
}

int CWinTSElementAudioInput::OnCreate()
{
    // The base adds the label first, so the contentRect used in Layout starts below it.
    CWinTSElement::OnCreate();
    // When the icon cannot be loaded, iconPicture_ stays empty, but the icon control is still
    // created.
    if (std::optional<tessel::ui::Bitmap> picture = tessel::tesselres::loadIcon(kIcon))
        iconPicture_ = std::make_shared<const tessel::ui::Bitmap>(std::move(*picture));
    // The child controls start with empty rectangles; Layout places them.
    icon_.create(this, kIconId, u"", Rect {});
    icon_.setBitmap(iconPicture_);
    addChildControl(kIconId);
    duration_.create(this, kDurationId, u"", Rect {});
    duration_.windowProc(tessel::ui::kWmSetFont, reinterpret_cast<std::uintptr_t>(durationFont_.get()), 1);
    addChildControl(kDurationId);
    progress_.create(this, kProgressId, Rect {});
    // The range 0 to 100 is packed into lParam: minimum in the low 16 bits, maximum in the high.
    progress_.windowProc(tessel::ui::kPbmSetRange, 0, static_cast<std::int64_t>(100) << 16);
    progress_.show(false);
    addChildControl(kProgressId);
    Layout(contentRect());
    // In touch mode one recorder is created at once and kept.
    if (touchMode_)
        CreateRecorder(0);
    // Starting in the Record state also lays the element out again and posts its height.
    SetCommandState(kRecord);
    return 0;
}

int CWinTSElementAudioInput::Layout(const Rect& rect)
{
    // Horizontal edges come from rect and vertical ones from the content area. With a memo or a
    // recording, the bar is half a caption tall, sits right of the icon at its bottom, and has the
    // duration text above it, measured from the current text or "X".
    const Rect content = contentRect();
    const int iconWidth = tessel::ui::systemMetric(tessel::ui::kMetricIconWidth);
    const int iconHeight = tessel::ui::systemMetric(tessel::ui::kMetricIconHeight);
    const int left = rect.left + kMargin;
    if (hasMemo_ || recording_) {
        iconRect_ = Rect {left, content.top + kTop, left + iconWidth, content.top + kTop + iconHeight};
        const int barHeight = tessel::ui::systemMetric(tessel::ui::kMetricCaptionHeight) / 2;
        progressRect_
            = Rect {iconRect_.right, iconRect_.bottom - barHeight, rect.right - kMargin, iconRect_.bottom};
        Rect measured {0, 0, progressRect_.width(), 0};
        MeasureText(duration_.text().empty() ? u"X" : duration_.text(), &measured, durationFont_, false);
        durationRect_ = Rect {progressRect_.left, progressRect_.top - kDurationGap - measured.height(),
            progressRect_.right, progressRect_.top - kDurationGap};
    } else {
        // Zero-size icon and duration rectangles keep the frame's left and top edges, which paint
        // takes from iconRect_.
        iconRect_ = Rect {left, content.top, left, content.top};
        // With no memo, this one-line area sets both the empty frame drawn around the tip and the
        // height posted to the parent.
        progressRect_ = Rect {left, content.top, rect.right - kMargin, content.top + lineHeight()};
        durationRect_ = Rect {left, content.top, left, content.top};
    }
    if (icon_.exists())
        icon_.moveWindow(iconRect_);
    if (progress_.exists())
        progress_.moveWindow(progressRect_);
    if (duration_.exists())
        duration_.moveWindow(durationRect_);
    // The composer hides its fields for a screen turn and shows each again
    // as its height comes, changed or not.
    ForgetPostedHeight();
    // The parent receives the bar's bottom plus padding.
    PostHeight(progressRect_.bottom + kBottomPadding);
    return 1;
}

void CWinTSElementAudioInput::SetFocused(bool focused)
{
    CWinTSElement::SetFocused(focused);
    // Keyboard focus moves to the progress bar once it exists.
    if (progress_.exists())
        tessel::ui::setFocus(progress_.handle());
}

void CWinTSElementAudioInput::CreateRecorder(std::uint32_t bits)
{
    media::VoiceRecorderCreate create;
    // Touch mode drops the OK and Cancel buttons and ignores bits; otherwise the control is modal,
    // dismisses on stop and takes the record or play bits.
    create.style = media::kVrsNoMove
        | (touchMode_ ? media::kVrsNoOkCancel : media::kVrsModal | media::kVrsStopDismiss | bits);
    // Off the screen: the control shows nothing of its own.
    create.x = tessel::ui::systemMetric(tessel::ui::kMetricScreenWidth);
    create.y = tessel::ui::systemMetric(tessel::ui::kMetricScreenHeight);
    // Notifications come to this window with kRecorderId, which windowProc sends on to
    // OnRecorderNotify.
    create.parent = handle();
    create.controlId = kRecorderId;
    create.fileName = memoPath_;
    const tessel::ui::WindowHandle made = media::voiceRecorderCreate(create);
    // A failure is only logged; in touch mode recorder_ becomes 0 and later messages to it are
    // skipped.
    if (made == 0)
        winTSLog(kLogFailure, "no voice recorder for " + tessel::kernel::wideToUtf8(memoPath_));
    // A modal control is gone again when its call returns.
    recorder_ = touchMode_ ? made : 0;
}

void CWinTSElementAudioInput::DestroyRecorder()
{
    // windowFromHandle returns nothing for a zero or stale handle, so only a live control is
    // destroyed.
    if (tessel::ui::Window* control = tessel::ui::windowFromHandle(recorder_))
        control->destroy();
    recorder_ = 0;
}

void CWinTSElementAudioInput::TakeNewFileIfHandedOver()
{
    // After a hand-over, the next recording must not overwrite the file the engine now holds. The
    // recorder is made again in touch mode because its file name is fixed when it is created.
    if (!handedOver_)
        return;
    handedOver_ = false;
    memoPath_ = newMemoPath();
    if (touchMode_) {
        DestroyRecorder();
        CreateRecorder(0);
    }
}

void CWinTSElementAudioInput::SendStop()
{
    // Only the control hears it: a broadcast would reach every window.
    if (recorder_ && tessel::ui::windowFromHandle(recorder_))
        tessel::ui::sendMessage(recorder_, media::kVrmStop, 0, 0);
}

void CWinTSElementAudioInput::ExecuteMenuItem(std::uint32_t command)
{
    switch (command) {
    case kRecord:
        TakeNewFileIfHandedOver();
        if (touchMode_) {
            // A control that was closed (a discard ends it) is made again.
            if (!tessel::ui::windowFromHandle(recorder_))
                CreateRecorder(0);
            if (recorder_)
                tessel::ui::sendMessage(recorder_, media::kVrmRecord, 0, 0);
            break;
        }
        // keptByStop_ is cleared so that only a kVrnRecordStop arriving during the modal call
        // below sets it.
        startTick_ = tessel::kernel::tickCount();
        keptByStop_ = false;
        StartTimer(kTimerLimit, timeLimit_ * 1000);
        CreateRecorder(media::kVrsRecordMode);
        // Timed from before the control came up; a recording that was
        // discarded or never started leaves what the control reported.
        if (keptByStop_) {
            endTick_ = tessel::kernel::tickCount();
            // Start 10000 and end 17500 give 7 seconds; this replaces the rounded-up value written
            // by the stop notification.
            SetDuration((endTick_ - startTick_) / 1000);
            SetCommandState(kPlay);
        }
        break;
    case kPlay:
        if (touchMode_) {
            if (recorder_)
                tessel::ui::sendMessage(recorder_, media::kVrmPlay, 0, 0);
        } else if (hasMemo_) {
            // The modal control plays memoPath_ and returns when it closes.
            CreateRecorder(media::kVrsPlayMode);
        }
        break;
    case kStop:
        // Only touch mode acts here; a modal control has already returned before this can run.
        if (touchMode_)
            SendStop();
        break;
    case kRemove:
        // A memo handed over is the engine's to delete.
        if (!handedOver_)
            DeleteMemoFile();
        // Removal resets the bar and marks the field changed, so Store clears it.
        progress_.windowProc(tessel::ui::kPbmSetPos, 0, 0);
        hasMemo_ = false;
        memoChanged_ = true;
        duration_.setText(u"");
        SetCommandState(kRecord);
        break;
    default:
        break;
    }
    // Every command, including an unknown one, ends by asking for focus.
    RequestFocus();
}

bool CWinTSElementAudioInput::OnKey(std::uint32_t key)
{
    if (key != tessel::ui::kVkReturn)
        return false;
    // Return stops while recording or playing, plays when a memo exists, and records otherwise.
    ExecuteMenuItem(recording_ || playing_ ? kStop : hasMemo_ ? kPlay : kRecord);
    return true;
}

void CWinTSElementAudioInput::SetCommandState(std::uint32_t state)
{
    // Only the command equal to state stays enabled, e.g. kStop leaves only Stop; Remove is
    // enabled only in the Play state with a memo.
    for (std::uint32_t command : {kRecord, kPlay, kStop})
        EnableMenuItem(command, command == state);
    EnableMenuItem(kRemove, hasMemo_ && state == kPlay);
    icon_.show(hasMemo_ || recording_);
    duration_.show(hasMemo_);
    setShowEmptyTip(!hasMemo_ && !recording_);
    // The parent is told to read the menu again through GetMenuItem.
    NotifyCommandsChanged();
    Layout(contentRect());
}

void CWinTSElementAudioInput::SetDuration(std::uint32_t seconds)
{
    // 7 gives "7 second voice memo".
    duration_.setText(tessel::kernel::utf8ToWide(std::to_string(seconds) + " second voice memo"));
}

void CWinTSElementAudioInput::StartTimer(std::uint64_t timer, std::uint32_t ms)
{
    // A memo of a few milliseconds must not make a timer of none.
    tessel::ui::setTimer(handle(), timer, std::max<std::uint32_t>(ms, 1));
    // Timer ids index timers_, so OnTimer rejects ids beyond its size.
    timers_[timer] = true;
}

void CWinTSElementAudioInput::KillTimers()
{
    // Only timers marked as running are killed, then all three marks are cleared.
    for (std::uint64_t timer : {kTimerLimit, kTimerProgress, kTimerPlayEnd}) {
        if (timers_[timer])
            tessel::ui::killTimer(handle(), timer);
        timers_[timer] = false;
    }
}

void CWinTSElementAudioInput::OnRecorderNotify(int code, tessel::ui::WindowHandle from)
{
    // In non-touch mode this keeps the modal control's handle while it runs, so timers can reach
    // it through SendStop; CreateRecorder clears it again after the call returns.
    recorder_ = from;
    const std::uint32_t now = tessel::kernel::tickCount();
    switch (code) {
    case media::kVrnRecordStart:
        KillTimers();
        StartTimer(kTimerLimit, timeLimit_ * 1000);
        // The progress timer fires kProgressSteps times across the limit; for example, a 60-second
        // limit with 20 steps gives every 3000 ms.
        StartTimer(kTimerProgress, timeLimit_ * 1000 / kProgressSteps);
        startTick_ = now;
        // The bar starts one step in.
        progress_.windowProc(tessel::ui::kPbmSetPos, kProgressStep, 0);
        recording_ = true;
        SetCommandState(kStop);
        progress_.show(true);
        break;
    case media::kVrnRecordStop:
        KillTimers();
        endTick_ = now;
        progress_.windowProc(tessel::ui::kPbmSetPos, 0, 0);
        recording_ = false;
        hasMemo_ = true;
        memoChanged_ = true;
        keptByStop_ = true;
        // The +1 rounds a partial second up, so 2500 ms gives 3; unsigned subtraction keeps the
        // difference right across one wrap of the tick count.
        SetDuration((endTick_ - startTick_) / 1000 + 1);
        SetCommandState(kPlay);
        progress_.show(false);
        break;
    case media::kVrnPlayStart:
        playing_ = true;
        KillTimers();
        // Playback is timed by the recorded tick span; for a very short memo, StartTimer raises a
        // 0 ms interval to 1.
        StartTimer(kTimerProgress, (endTick_ - startTick_) / kProgressSteps);
        StartTimer(kTimerPlayEnd, endTick_ - startTick_);
        progress_.windowProc(tessel::ui::kPbmSetPos, kProgressStep, 0);
        SetCommandState(kStop);
        progress_.show(true);
        break;
    case media::kVrnPlayStop:
    case media::kVrnClosed:
        // Only kVrnPlayStop clears playing_; kVrnClosed leaves it as it is.
        playing_ = code == media::kVrnPlayStop ? false : playing_;
        KillTimers();
        progress_.windowProc(tessel::ui::kPbmSetPos, 0, 0);
        // Closed without a memo (a recording that could not start), there
        // is nothing to play.
        SetCommandState(hasMemo_ ? kPlay : kRecord);
        progress_.show(false);
        break;
    // A discarded recording leaves no memo and marks the field changed, so Store clears it.
    case media::kVrnDiscarded:
        KillTimers();
        endTick_ = now;
        progress_.windowProc(tessel::ui::kPbmSetPos, 0, 0);
        recording_ = false;
        hasMemo_ = false;
        memoChanged_ = true;
        duration_.setText(u"");
        SetCommandState(kRecord);
        progress_.show(false);
        break;
    default:
        break;
    }
}

void CWinTSElementAudioInput::OnTimer(std::uint64_t timer)
{
    // Ids out of range, and timers already killed, are ignored, so a late timer message does
    // nothing.
    if (timer >= std::size(timers_) || !timers_[timer])
        return;
    switch (timer) {
    case kTimerLimit:
        // Reaching the limit stops the recording through the control.
        SendStop();
        KillTimers();
        break;
    case kTimerProgress: {
        const std::int64_t at = progress_.windowProc(tessel::ui::kPbmGetPos, 0, 0);
        progress_.windowProc(tessel::ui::kPbmSetPos, static_cast<std::uint64_t>(at + kProgressStep), 0);
        break;
    }
    case kTimerPlayEnd:
        SendStop();
        KillTimers();
        progress_.windowProc(tessel::ui::kPbmSetPos, 0, 0);
        // The element returns to the Play state here, without waiting for a recorder notification.
        SetCommandState(kPlay);
        progress_.show(false);
        break;
    default:
        break;
    }
}

int CWinTSElementAudioInput::Store()
{
    // A running recording is stopped before the value is read.
    if (recording_)
        SendStop();
    CVXLAudioElement* value = audio();
    // An unchanged memo is already the engine's, and the source it holds
    // may be in use.
    if (!value || !memoChanged_)
        return 1;
    memoChanged_ = false;
    // A removal is said even when the field holds nothing: the memo handed
    // over may be the layout's by now.
    if (hasMemo_) {
        // The field gets a file source for memoPath_; handedOver_ keeps the file from being
        // deleted and gives the next Record a new name.
        value->setAudio(new CWinTSFileSource(memoPath_));
        handedOver_ = true;
    } else {
        value->setAudio(nullptr);
    }
    // Returns 1 in every case.
    return 1;
}

void CWinTSElementAudioInput::DeleteMemoFile()
{
    std::string host;
    // When the device path cannot be mapped to a host path, the file is left in place.
    if (tessel::kernel::mapPhonePath(tessel::kernel::wideToUtf8(memoPath_), &host))
        ::unlink(host.c_str());
}

int CWinTSElementAudioInput::paint(tessel::ui::Canvas& canvas, const Rect& area) const
{
    CWinTSElement::paint(canvas, area);
    // The frame runs from the icon's top-left to the bar's bottom-right, widened on each side by
    // kFrameMargin.
    DrawFrame(canvas,
        Rect {iconRect_.left - kFrameMargin, iconRect_.top - kFrameMargin, progressRect_.right + kFrameMargin,
            progressRect_.bottom + kFrameMargin});
    return 0;
}

std::int64_t CWinTSElementAudioInput::windowProc(
    std::uint32_t message, std::uint64_t wParam, std::int64_t lParam)
{
    switch (message) {
    case tessel::ui::kWmNotify: {
        const auto* header = reinterpret_cast<const tessel::ui::NotifyHeader*>(lParam);
        // Only notifications from the recorder are handled here; those from other child controls
        // go to the base, which asks for focus.
        if (header && header->controlId == kRecorderId) {
            OnRecorderNotify(header->code, header->from);
            return 0;
        }
        return CWinTSElement::windowProc(message, wParam, lParam);
    }
    case tessel::ui::kWmTimer:
        // wParam carries the timer id.
        OnTimer(wParam);
        return 0;
    case tessel::ui::kWmDestroy:
        // Timers and the recorder go first, then the memo file, and the base handling runs last.
        KillTimers();
        DestroyRecorder();
        // A memo never handed over goes with the window.
        if (!handedOver_)
            DeleteMemoFile();
        return CWinTSElement::windowProc(message, wParam, lParam);
    default:
        return CWinTSElement::windowProc(message, wParam, lParam);
    }
}
