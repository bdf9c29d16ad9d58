/*
 * Writes one log line for each compose request, then hands the fields to the installed form
 * opener, if there is one. The opener lives in a function-local static guarded by openerLock and
 * is copied out under that lock before it is called.
 */
#include "platform/mapi/MailCompose.h"

#include "platform/kernel/DeviceLog.h"
#include "platform/mapi/MessageRecord.h"

#include <mutex>
#include <utility>

namespace tessel::mapi {

namespace {

std::mutex openerLock;
ComposeFormOpener& installedOpener()
{
    static ComposeFormOpener opener;
    return opener;
}

} // namespace

std::uint32_t mailComposeMessage(const ComposeFields& fields)
{
    std::string line;
    // Blanks are escaped too, so a space in the log line always starts the next " name=" marker
    // and never sits inside a value.
    for (const auto& [name, text] : {std::pair {"to=", &fields.to}, {" subject=", &fields.subject},
             {" body=", &fields.body}, {" account=", &fields.account}, {" class=", &fields.messageClass}})
        line += name + escapeText(*text, true);
    kernel::appendDeviceLog("compose", line);
    // The opener is called on a copy, outside the lock, so an opener that installs another one
    // does not deadlock, and a replacement made meanwhile leaves this call's opener intact.
    ComposeFormOpener opener;
    {
        const std::lock_guard<std::mutex> hold(openerLock);
        opener = installedOpener();
    }
    std::uint32_t result = kMapiOk;
    // An opener that answers false means the class has no form of its own, so the log line alone
    // makes the result kMapiOk.
    if (opener && opener(fields, &result))
        return result;
    return kMapiOk;
}

void setComposeFormOpener(ComposeFormOpener opener)
{
    const std::lock_guard<std::mutex> hold(openerLock);
    installedOpener() = std::move(opener);
}

} // namespace tessel::mapi
