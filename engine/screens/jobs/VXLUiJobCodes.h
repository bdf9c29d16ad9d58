/*
 * Holds two X-macro tables, each entry a name, a number and a meaning string on one line, and
 * hands each table to VXL_CODE_LIST. The job types run without gaps from 1 to 46, the range that
 * CVXLUiJobPool sizes its slots for (kSlotCount 47, slot 0 unused) and that its constructor fills
 * through each job's typeId(). The signals run in ascending order from 6 to 67. Any X passed to
 * either table must take three arguments: an identifier, an integer literal and a string literal.
 */
#pragma once

#include "engine/core/base/VXLCodeList.h"

#include <cstdint>

// What the scenario program and its UI jobs exchange: the type ids that
// "@switch_to_uijob" takes, and the signals below the jobs' first external
// code that pass between them. One name, one number, one meaning each. The
// program's sources name the same codes in tools/scenarioc/master/codes.sc;
// tools/check-codes.py checks that the two agree and that names starting
// with kEv, kResume or ending in JobType are defined only here.
//
// X(name, number, meaning)
// One entry a line, as tools/check-codes.py reads them:
// clang-format off
#define VXL_UI_JOB_TYPES(X)                                                                   \
    X(kStorageLocationJobType, 1, "the storage location chooser, no screen")                  \
    X(kAudioJobType, 2, "the voice recorder")                                                 \
    X(kAlertChoiceJobType, 3, "a choice alert")                                               \
    X(kContactChooserJobType, 4, "the contact chooser")                                       \
    X(kDestinationChooserJobType, 5, "the destination chooser (destination menu)")            \
    X(kDestListRefreshJobType, 6, "the destination list refresh, no screen")                  \
    X(kErrorJobType, 7, "an error screen, a child of another job")                            \
    X(kFavoritePositionJobType, 8, "the favorite position picker")                            \
    X(kFolderListJobType, 9, "the message folder list")                                       \
    X(kComposeJobType, 10, "the message composer")                                            \
    X(kInformationJobType, 11, "an information screen, a child of another job")               \
    X(kMediaAssignJobType, 12, "the media browser that assigns a picture or a sound")         \
    X(kAlbumSummaryJobType, 13, "an album's summary")                                         \
    X(kMediaDeleteJobType, 14, "the media browser that deletes media")                        \
    X(kLocalMediaPickerJobType, 15, "the picker of media in the phone or on the memory card") \
    X(kCaptureTypeJobType, 16, "the capture choice")                                          \
    X(kCaptureHandOverJobType, 17, "hands the captured media over, no screen")                \
    X(kDestAlbumJobType, 18, "queues the selection for an album upload, no screen")           \
    X(kScenarioSupportJobType, 19, "the media-kind menu")                                     \
    X(kMenuChoiceJobType, 20, "the built-in menus")                                           \
    X(kInboxListJobType, 21, "the inbox list")                                                \
    X(kOutboxListJobType, 22, "the list of pending messages")                                 \
    X(kPremiumListJobType, 23, "the premium inbox list")                                      \
    X(kSavedListJobType, 24, "the saved messages list")                                       \
    X(kSentListJobType, 25, "the sent messages list")                                         \
    X(kThreadMessagesJobType, 26, "the messages of a thread")                                 \
    X(kMediaModifyJobType, 27, "assigns, prints or saves a message's media")                  \
    X(kMessageSummaryJobType, 28, "a message's summary; a push's payload is handed to it")    \
    X(kMessageSummaryGetterJobType, 29, "fetches a stored message's summary, no screen")      \
    X(kThreadListJobType, 30, "the thread list")                                              \
    X(kInboxViewJobType, 31, "the message view of the inbox")                                 \
    X(kPremiumViewJobType, 32, "the message view of the premium inbox")                       \
    X(kSavedViewJobType, 33, "the message view of the saved messages")                        \
    X(kSentViewJobType, 34, "the message view of the sent messages")                          \
    X(kThreadViewJobType, 35, "the message view of a thread")                                 \
    X(kAlbumListJobType, 36, "the online album list")                                         \
    X(kAlbumPickerJobType, 37, "the online album picker")                                     \
    X(kOnlineMediaBrowseJobType, 38, "the online media browser")                              \
    X(kOnlineMediaPickerJobType, 39, "the online media picker")                               \
    X(kPasswordJobType, 40, "the password prompt")                                            \
    X(kFailureJobType, 41, "the report of failed outbound messages")                          \
    X(kProgressJobType, 42, "a progress screen, a child of another job")                      \
    X(kSpinnerJobType, 43, "the progress spinner")                                            \
    X(kProgressBarJobType, 44, "a progress bar")                                              \
    X(kPreselectedAlbumJobType, 45, "the album chosen before the media")                      \
    X(kUploadScenarioJobType, 46, "the upload destinations")

// kEv... a job tells the program (the codes its waits take); kResume... the
// program or the engine posts to the job. A job's own signals below its first
// external code take numbers that are not here.
#define VXL_UI_JOB_SIGNALS(X)                                                                                        \
    X(kResumeSucceeded, 6, "posted to the job: the step it handed over succeeded")                                   \
    X(kEvFailed, 7, "the job ended after an error screen was answered")                                              \
    X(kEvBack, 8, "Back; also what the program is told when a job it waits on ends without telling it anything")     \
    X(kEvExit, 9, "Exit: the whole activity ends")                                                                   \
    X(kEvDone, 10, "done or Continue; posted to a job, it finishes it")                                              \
    X(kResumeRefresh, 11, "posted to the job when a nested run ended, and by a job to its child: the screen is shown again") \
    X(kResumeAfterSubflow, 12, "posted to the job after a flow it handed over; also whenever a screen function returns into one") \
    X(kResumeAbandoned, 13, "posted to the job: the flow it handed over was abandoned")                              \
    X(kResumeExit, 15, "a popup's Exit, passed on to the job of the run it interrupted")                             \
    X(kResumeBack, 16, "a popup's Back, passed on to the job of the run it interrupted")                             \
    X(kEvCancel, 17, "Cancel on the composer")                                                                       \
    X(kEvAlbumList, 22, "the album list")                                                                            \
    X(kEvAssignMedia, 23, "assign a message's picture")                                                              \
    X(kEvAssignAudio, 24, "assign a message's sound")                                                                \
    X(kEvCompose, 26, "compose a message")                                                                           \
    X(kEvPickRecipients, 27, "pick the recipients (also send an album or media to contacts)")                         \
    X(kEvFolderInbox, 28, "the inbox folder")                                                                        \
    X(kEvFolderOutbox, 29, "the pending messages folder")                                                            \
    X(kEvFolderPremium, 30, "the premium folder")                                                                    \
    X(kEvFolderSaved, 31, "the saved messages folder")                                                               \
    X(kEvFolderSent, 32, "the sent messages folder")                                                                 \
    X(kEvForward, 33, "forward a message")                                                                           \
    X(kEvPickMedia, 34, "pick the media")                                                                            \
    X(kEvPickAlbum, 36, "pick an album")                                                                             \
    X(kEvPrintMedia, 37, "print media")                                                                              \
    X(kEvRetailPickup, 38, "print menu: Retail Pickup")                                                              \
    X(kEvHomeDelivery, 39, "print menu: Home Delivery")                                                              \
    X(kEvUploadWhere, 40, "sent by the program to itself: choose where to upload")                                  \
    X(kEvMyUploads, 41, "uploads menu: My Uploads")                                                                  \
    X(kEvMyAlbums, 42, "uploads menu: My Albums")                                                                    \
    X(kEvPostToService, 43, "post media to a service")                                                               \
    X(kEvReply, 44, "reply to a message")                                                                            \
    X(kEvReplyAll, 45, "reply to all of a message")                                                                  \
    X(kEvReplyToThread, 46, "reply in a thread")                                                                     \
    X(kEvSaveMedia, 48, "save a message's media")                                                                    \
    X(kEvAlbumPicked, 49, "an album picked; also a store chosen in the media-kind menu")                            \
    X(kEvLocalAlbum, 50, "a phone or memory-card album picked")                                                      \
    X(kEvOnlineAlbum, 51, "an online album picked")                                                                  \
    X(kEvTextOnly, 52, "a text-only message chosen in the media-kind menu")                                          \
    X(kEvView, 53, "view a message")                                                                                 \
    X(kEvViewMedia, 54, "view a message's media")                                                                    \
    X(kEvViewInbox, 55, "View on a message summary of an inbox message")                                             \
    X(kEvViewPremium, 56, "View on a message summary of a premium message")                                          \
    X(kEvOpenThread, 57, "open a thread (also a message sent to a thread)")                                          \
    X(kEvVoiceSendToContacts, 58, "voice send to contacts")                                                          \
    X(kResumePushPayload, 59, "posted by the engine to a message summary job: a push was handled, its outcome in the result") \
    X(kEvBackGoForward, 60, "Back from a message list whose \"go_forward\" is set")                                  \
    X(kEvEditSetup, 61, "destination launcher menu: edit the setup")                                                 \
    X(kEvUpload, 62, "upload to the chosen destination")                                                             \
    X(kEvLaunchBrowser, 63, "destination launcher menu: launch the browser")                                         \
    X(kEvLauncherCancel, 64, "destination launcher menu: cancel")                                                    \
    X(kEvAddCoolSite, 65, "upload destinations: add a cool site")                                                    \
    X(kEvCoolSite, 66, "upload destinations: a cool site")                                                           \
    X(kEvConfirmUpload, 67, "confirm the upload")
// clang-format on

VXL_CODE_LIST(UiJobType, kUiJobTypeNumbers, VXL_UI_JOB_TYPES);
// The signal numbers are ascending but not contiguous: 14, 18 to 21, 25, 35 and 47 have no entry
// in this table. The kResume and kEv names are interleaved by number rather than grouped, so a new
// entry goes at its number's place, not at the end of its group. A meaning string is an ordinary C
// string literal, so an inner quote has to be escaped, as in the kEvBackGoForward entry. A type id
// and a signal may share a number, for example 7 is both kErrorJobType and kEvFailed, since they
// sit in separate lists.
VXL_CODE_LIST(UiJobSignal, kUiJobSignalNumbers, VXL_UI_JOB_SIGNALS);
