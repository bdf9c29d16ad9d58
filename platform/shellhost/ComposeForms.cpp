/*
 * Installs this object as the process's compose-form opener for as long as it lives. The
 * constructor registers a callback bound to it and the destructor clears the registration. open
 * answers only messages of kFormClass, opening the library's compose form with the given fields.
 */
#include "platform/shellhost/ComposeForms.h"

#include "platform/kernel/DeviceLog.h"
#include "platform/kernel/TextCodec.h"
#include "platform/mapi/MessageForm.h"
#include "platform/mapi/PropValue.h"
#include "platform/shellhost/ReadDialog.h"

namespace tessel::shellhost {

ComposeForms::ComposeForms(const TesselFmLibrary& library)
    : library_(library)
{
    mapi::setComposeFormOpener(
        [this](const mapi::ComposeFields& fields, std::uint32_t* result) { return open(fields, result); });
}

ComposeForms::~ComposeForms()
{
    // Cleared here so the callback, which holds this, cannot be called on a destroyed object.
    mapi::setComposeFormOpener({});
}

bool ComposeForms::open(const mapi::ComposeFields& fields, std::uint32_t* result) const
{
    const std::u16string messageClass = kernel::utf8ToWide(fields.messageClass);
    if (messageClass != kFormClass)
        return false;
    mapi::ComposeFormFields form;
    form.to = kernel::utf8ToWide(fields.to);
    form.subject = kernel::utf8ToWide(fields.subject);
    form.body = kernel::utf8ToWide(fields.body);
    const com::HResult answer
        = ReadDialog::openComposeForm(library_, messageClass, nullptr, mapi::kComposeNew, nullptr, form);
    kernel::appendDeviceLog(
        "inbox", std::string("new message ") + (com::succeeded(answer) ? "handed over" : "failed"));
    *result = com::succeeded(answer) ? mapi::kMapiOk : static_cast<std::uint32_t>(answer);
    // True even when the form failed: the class has a form, and *result carries the failure code
    // instead of kMapiOk.
    return true;
}

} // namespace tessel::shellhost
