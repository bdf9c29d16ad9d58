/*
 * Shows one message in the messaging application and lets the user reply to it or forward it.
 * onCreate compares the message's class with kFormClass: a match gets the library's read form in
 * this window and a Reply, Forward and Back menu; any other class gets only Back and its subject
 * as static text. compose and openComposeForm are static, so the Inbox can use them too; they pass
 * the message to the library's compose form through a form provider. The read form and its site
 * are released together by releaseForm, which the destructor calls.
 */
#include "platform/shellhost/ReadDialog.h"

#include "platform/kernel/DeviceLog.h"
#include "platform/kernel/TextCodec.h"
#include "platform/mapi/MapiMessage.h"
#include "platform/mapi/PropValue.h"
#include "platform/shellhost/MessageSite.h"
#include "platform/shellhost/TesselFmLibrary.h"

namespace tessel::shellhost {

namespace {

constexpr std::uint32_t kReadReply = 200;
constexpr std::uint32_t kReadForward = 201;
constexpr std::uint32_t kReadBack = 202;
constexpr int kTextId = 300;

} // namespace

ReadDialog::ReadDialog(const TesselFmLibrary& library, std::unique_ptr<mapi::MapiMessage> message)
    : library_(library)
    , message_(std::move(message))
{
}

ReadDialog::~ReadDialog()
{
    releaseForm();
}

std::u16string ReadDialog::messageText(mapi::MapiMessage* message, std::uint32_t tag)
{
    // Asks for one property and takes the only value returned; a missing property gives an empty
    // string.
    const mapi::PropValue value = message->getProps({tag}).front();
    return value.isMissing() ? std::u16string() : kernel::utf8ToWide(value.text);
}

void ReadDialog::compose(const TesselFmLibrary& library, mapi::MapiMessage* message, std::uint32_t kind)
{
    // A reply passes the message as repliedTo with no fields filled in. Any other kind is handled
    // as a forward: the message is passed as itself, with its subject and body filled in.
    const bool reply = kind == mapi::kComposeReply || kind == mapi::kComposeReplyAll;
    mapi::ComposeFormFields fields;
    if (!reply) {
        fields.subject = messageText(message, mapi::kPropSubject);
        fields.body = messageText(message, mapi::kPropBody);
    }
    const com::HResult result = openComposeForm(library, messageText(message, mapi::kPropMessageClass),
        reply ? nullptr : message, kind, reply ? message : nullptr, fields);
    kernel::appendDeviceLog("inbox",
        std::string(reply ? "reply " : "forward ") + (com::succeeded(result) ? "handed over" : "failed"));
}

com::HResult ReadDialog::openComposeForm(const TesselFmLibrary& library, const std::u16string& messageClass,
    mapi::MapiMessage* message, std::uint32_t kind, mapi::MapiMessage* repliedTo,
    const mapi::ComposeFormFields& fields)
{
    mapi::IFormProvider* provider = nullptr;
    // When the library has no provider for the class, its error is returned and no site is made.
    com::HResult result = library.formProvider(messageClass, &provider);
    if (com::failed(result))
        return result;
    auto* site = new MessageSite;
    mapi::IMessageForm* form = nullptr;
    com::IUnknown* extra = nullptr;
    result = provider->composeForm(site, message, kind, repliedTo, &fields, &form, &extra);
    // The host's reference to the site is dropped once composeForm has returned.
    site->release();
    provider->release();
    return result;
}

void ReadDialog::onCreate()
{
    // The class must match kFormClass exactly for the library's form to be used.
    const bool formClass = messageText(message_.get(), mapi::kPropMessageClass) == kFormClass;
    auto bar = std::make_shared<ui::Menu>();
    if (formClass) {
        auto options = std::make_shared<ui::Menu>();
        options->add(kReadForward, u"Forward").add(kReadBack, u"Back");
        bar->add(kReadReply, u"Reply").addPopup(u"Menu", options);
    } else {
        bar->add(kReadBack, u"Back");
    }
    setMenuBar(bar);
    mapi::IFormProvider* provider = nullptr;
    if (formClass && com::succeeded(library_.formProvider(kFormClass, &provider))) {
        // site_ is kept even when readForm fails; only releaseForm releases it.
        site_ = new MessageSite;
        if (com::failed(provider->readForm(site_, message_.get(), handle(), &form_)))
            kernel::appendDeviceLog("inbox", "read form failed");
        provider->release();
    }
    // Without a read form, the window shows only the message's subject.
    if (!form_)
        text_.create(this, kTextId, messageText(message_.get(), mapi::kPropSubject));
}

void ReadDialog::releaseForm()
{
    // The form is released before its site, and both fields are set to null, so a second call does
    // nothing.
    if (form_)
        form_->release();
    form_ = nullptr;
    if (site_)
        site_->release();
    site_ = nullptr;
}

std::int64_t ReadDialog::onCommand(std::uint32_t id, std::uint32_t code)
{
    switch (id) {
    case kReadReply:
        compose(library_, message_.get(), mapi::kComposeReply);
        return 0;
    case kReadForward:
        compose(library_, message_.get(), mapi::kComposeForward);
        return 0;
    case kReadBack:
        // Back always closes the window with the cancel result.
        endDialog(static_cast<int>(ui::kIdCancel));
        return 0;
    default:
        return Dialog::onCommand(id, code);
    }
}

std::int64_t ReadDialog::windowProc(std::uint32_t message, std::uint64_t wParam, std::int64_t lParam)
{
    // The read form closes its window by closing ours.
    if (message == ui::kWmClose) {
        endDialog(static_cast<int>(ui::kIdCancel));
        return 0;
    }
    return Dialog::windowProc(message, wParam, lParam);
}

} // namespace tessel::shellhost
