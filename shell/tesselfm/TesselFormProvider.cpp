/*
 * Serves as the messaging form provider for the program's message class. composeForm turns a
 * compose or a reply into a launch request for the program, readForm builds a CTesselReadForm
 * view, and messageStatusIcon picks an icon from the message flags. Non-reply requests carry
 * messageClass_, which stays empty until setMessageClass is called. A message's first attachment
 * is handed over as a file path: an existing file of the same name is searched for in My Documents
 * and, when a flash card exists, in the card's My Documents and DCIM, then in the volatile folder.
 * Only when all of these fail is the attachment's data written to a new file under Temp, and that
 * file is removed again when the request is not handed over or the path is too long.
 */
#include "shell/tesselfm/TesselFormProvider.h"

#include "platform/ipc/WindowExchange.h"
#include "platform/kernel/DeviceRoot.h"
#include "platform/kernel/TextCodec.h"
#include "platform/mapi/MapiMessage.h"
#include "platform/mapi/PropValue.h"
#include "platform/phone/DeviceControl.h"
#include "shell/LaunchHandoff.h"
#include "shell/tesselfm/FmModule.h"
#include "shell/tesselfm/SetupHooks.h"
#include "shell/tesselfm/TesselContextMenu.h"
#include "shell/tesselfm/TesselReadForm.h"
#include "ui/LaunchRequest.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <new>

namespace tessel::fm {

namespace {

constexpr const char* kMyDocuments = "\\My Documents";
constexpr const char* kDcim = "\\DCIM";
constexpr const char* kVolatile = "\\Application Data\\Volatile";
constexpr const char* kTemp = "\\Temp";
// The number of names tried per write: the plain name, then "-1" through "-999".
constexpr int kMaxNumberedNames = 1000;

// False for a path that does not map, does not exist, or names a folder; stat follows links.
bool isRegularFile(const std::string& phonePath)
{
    std::string host;
    struct stat info { };
    return kernel::mapPhonePath(phonePath, &host) && ::stat(host.c_str(), &info) == 0
        && S_ISREG(info.st_mode);
}

// The name's last component, or empty when it names no file.
std::string safeName(const std::string& name)
{
    // Either separator counts, so "a\\b/c.jpg" gives "c.jpg"; a name ending in a separator gives
    // an empty string.
    const std::size_t slash = name.find_last_of("\\/");
    std::string last = slash == std::string::npos ? name : name.substr(slash + 1);
    if (last == "." || last == ".." || last.find('\0') != std::string::npos)
        return {};
    return last;
}

// "a.jpg" numbered: "a-1.jpg", "a-2.jpg" ...
std::string numberedName(const std::string& name, int number)
{
    if (number == 0)
        return name;
    const std::size_t dot = name.rfind('.');
    const std::string suffix = "-" + std::to_string(number);
    // A name with no dot, or whose only dot leads, takes the suffix at the end: "a-2",
    // ".profile-2".
    return dot == std::string::npos || dot == 0 ? name + suffix
                                                : name.substr(0, dot) + suffix + name.substr(dot);
}

// Writes the data whole to a new file of "\Temp" named after name, never
// replacing one: the file appears under its name only once complete.
std::string writeTempFile(const std::string& name, const std::string& data)
{
    std::string folder;
    if (!kernel::mapPhonePath(kTemp, &folder) || !kernel::makeHostFolders(folder))
        return {};
    // A working file of its own: two forms of one process may write at once.
    std::string partial = folder + "/.tesselfm.XXXXXX";
    // mkostemp fills in the X's and creates the file exclusively; O_CLOEXEC keeps the descriptor
    // out of child processes.
    const int fd = ::mkostemp(partial.data(), O_CLOEXEC);
    if (fd < 0)
        return {};
    ::fchmod(fd, 0644);
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t wrote = ::write(fd, data.data() + done, data.size() - done);
        // A failed or zero-length write stops the loop, leaving done short so that whole is false.
        if (wrote <= 0)
            break;
        done += static_cast<std::size_t>(wrote);
    }
    // fsync runs before linking, so a name appears only for data that reached storage.
    const bool whole = done == data.size() && ::fsync(fd) == 0;
    ::close(fd);
    std::string placed;
    // Tries "a.jpg", then "a-1.jpg" and so on until one name is free; any error other than an
    // existing name stops the search.
    for (int number = 0; whole && number < kMaxNumberedNames && placed.empty(); ++number) {
        const std::string candidate = numberedName(name, number);
        // link() refuses an existing name, so a file is never replaced.
        if (::link(partial.c_str(), (folder + "/" + candidate).c_str()) == 0)
            placed = std::string(kTemp) + "\\" + candidate;
        else if (errno != EEXIST)
            break;
    }
    ::unlink(partial.c_str());
    // The working name is unlinked on every path, while a placed copy survives under its own link.
    // The result is empty when nothing was placed.
    return placed;
}

void removePhoneFile(const std::string& phonePath)
{
    std::string host;
    // A path that does not map is left alone, and unlink errors are ignored.
    if (kernel::mapPhonePath(phonePath, &host))
        ::unlink(host.c_str());
}

// The subject and sender (with ";") of the message replied to.
void ReadRepliedMessage(mapi::MapiMessage* message, std::u16string* sender, std::u16string* subject)
{
    // Without a message, sender and subject keep what the caller passed in.
    if (!message) {
        fmLog("Unable to get the message body!\n");
        return;
    }
    const mapi::PropRow props
        = message->getProps({mapi::kPropMessageFlags, mapi::kPropSubject, mapi::kPropSenderEmail});
    *subject = CTesselContextMenu::bounded(props[1].isMissing() ? u"" : kernel::utf8ToWide(props[1].text));
    fmLog("Subject: %s\n", kernel::wideToUtf8(*subject).c_str());
    // A missing sender makes the sender just ";".
    const std::string from = props[2].isMissing() ? std::string() : props[2].text;
    fmLog("My Message PR_SENDER_EMAIL_ADDRESS: %s\n", from.c_str());
    *sender = CTesselContextMenu::bounded(kernel::utf8ToWide(from) + u";");
}

} // namespace

CTesselFormProvider::CTesselFormProvider()
{
    // Counted in the module until the destructor runs.
    moduleObjectCreated();
}

CTesselFormProvider::~CTesselFormProvider()
{
    moduleObjectDestroyed();
}

com::HResult CTesselFormProvider::queryInterface(const com::Guid& iid, void** object)
{
    if (!object)
        return com::kEPointer;
    if (iid != com::kIidIUnknown && iid != mapi::kIidFormProvider) {
        *object = nullptr;
        return com::kENoInterface;
    }
    *object = static_cast<mapi::IFormProvider*>(this);
    addRef();
    return com::kSOk;
}

std::uint32_t CTesselFormProvider::addRef()
{
    return refs_.fetch_add(1) + 1;
}

std::uint32_t CTesselFormProvider::release()
{
    const std::uint32_t count = refs_.fetch_sub(1) - 1;
    if (count == 0)
        delete this;
    return count;
}

com::HResult CTesselFormProvider::setMessageClass(const char16_t* messageClass)
{
    if (!messageClass)
        return com::kEInvalidArg;
    messageClass_ = messageClass;
    fmTrace("Noting the message class: %s\n", kernel::wideToUtf8(messageClass_).c_str());
    return com::kSOk;
}

com::HResult CTesselFormProvider::messageStatusIcon(std::uint32_t messageFlags, std::int32_t* icon)
{
    if (!icon)
        return com::kEFail;
    *icon = (messageFlags & 1) ? 0 : 1;
    return com::kSOk;
}

com::HResult CTesselFormProvider::composeForm(mapi::IMessageSite*, mapi::MapiMessage* message,
    std::uint32_t composeKind, mapi::MapiMessage* repliedTo, const mapi::ComposeFormFields* fields,
    mapi::IMessageForm** form, com::IUnknown** extra)
{
    // Both outputs are cleared first; composeForm never returns a form, because the launched
    // program does the composing.
    if (form)
        *form = nullptr;
    if (extra)
        *extra = nullptr;
    // Missing fields become empty ones, so the c_str calls below always have strings to read.
    const mapi::ComposeFormFields none;
    if (!fields)
        fields = &none;
    // The form's own: forms of one provider may run at once on other threads.
    bool written = false;
    // written tells whether SaveAttachment made a new file, the only case in which a file is
    // removed on failure.
    const std::u16string attachment = SaveAttachment(message, &written);
    const char16_t* media = attachment.c_str();
    // Reply and reply-all go out with the SMS class to the replied message's sender; any other
    // kind uses messageClass_ and the caller's fields.
    const bool reply = composeKind == mapi::kComposeReply || composeKind == mapi::kComposeReplyAll;
    int posted = 0;
    if (reply) {
        std::u16string sender;
        std::u16string subject;
        ReadRepliedMessage(repliedTo, &sender, &subject);
        // The subject is bounded again because the "RE:" prefix can push a full subject past the
        // limit.
        const std::u16string re = CTesselContextMenu::bounded(u"RE:" + subject);
        posted = PostComposeRequest(kLaunchClassSms, sender.c_str(), re.c_str(), media, fields->body.c_str());
    } else {
        posted = PostComposeRequest(
            messageClass_.c_str(), fields->to.c_str(), fields->subject.c_str(), media, fields->body.c_str());
    }
    if (!posted) {
        // The program got nothing: the inbox stays, and a file written for it goes.
        fmLog("composeForm: the launch was not handed over");
        if (written)
            removePhoneFile(kernel::wideToUtf8(attachment));
        return com::kEFail;
    }
    if (!reply && !attachment.empty()) {
        // After a handed-over compose with an attachment, the messaging inbox window, if one is
        // found, is asked to close; replies leave it open.
        if (const ui::WindowHandle inbox = ipc::findWindow(kInboxWindowClass, nullptr))
            ipc::postToProcess(inbox, ui::kWmClose, 0, 0);
    }
    return com::kSOk;
}

com::HResult CTesselFormProvider::readForm(
    mapi::IMessageSite* site, mapi::MapiMessage* message, ui::WindowHandle parent, mapi::IMessageForm** form)
{
    // Both a message and an out pointer are required.
    if (!message || !form)
        return com::kEFail;
    *form = nullptr;
    // Uses nothrow new, so an allocation failure is reported as out-of-memory rather than thrown.
    auto* made = new (std::nothrow) CTesselReadForm(site);
    if (!made)
        return com::kEOutOfMemory;
    com::HResult result = made->setMessage(0, message);
    if (com::succeeded(result))
        result = made->createView(parent);
    // If setting the message or creating the view fails, the new form is released and *form stays
    // null.
    if (com::failed(result)) {
        made->release();
        return result;
    }
    *form = made;
    return com::kSOk;
}

void CTesselFormProvider::FindFileInTree(
    const std::string& folder, const std::string& name, std::string* found, int* count)
{
    std::string host;
    // A folder equal to the volatile folder, compared without regard to case, is not searched
    // here.
    if (kernel::equalsIgnoringAsciiCase(folder, kVolatile) || !kernel::mapPhonePath(folder, &host))
        return;
    const std::string candidate = folder + "\\" + name;
    if (isRegularFile(candidate)) {
        // Every match in the tree adds to count, and found keeps the last one; the caller uses
        // found only when count is 1.
        ++*count;
        *found = candidate;
    }
    DIR* dir = ::opendir(host.c_str());
    if (!dir)
        return;
    std::vector<std::string> subfolders;
    // Subfolders are collected and recursed into only after closedir, so at most one directory is
    // open at any time.
    while (dirent* entry = ::readdir(dir)) {
        const std::string child = entry->d_name;
        if (child == "." || child == "..")
            continue;
        struct stat info { };
        // lstat: a link to a folder could lead in a circle or out of the root.
        if (::lstat((host + "/" + child).c_str(), &info) == 0 && S_ISDIR(info.st_mode))
            subfolders.push_back(child);
    }
    ::closedir(dir);
    for (const std::string& child : subfolders)
        FindFileInTree(folder + "\\" + child, name, found, count);
}

std::u16string CTesselFormProvider::SaveAttachment(mapi::MapiMessage* message, bool* written)
{
    if (written)
        *written = false;
    if (!message)
        return {};
    // Only the first row of the attachment table is used.
    const std::vector<mapi::PropRow> rows = message->attachmentTable({mapi::kPropAttachFileName});
    if (rows.empty())
        return {};
    const mapi::PropValue number = mapi::findProp(rows.front(), mapi::kPropAttachNumber);
    mapi::PropRow attachment;
    // The attachment is opened by its number; a missing number or a failed open means there is
    // nothing to hand over.
    if (number.isMissing() || message->openAttachment(number.number, &attachment) != mapi::kMapiOk)
        return {};
    const mapi::PropValue fileName = mapi::findProp(attachment, mapi::kPropAttachFileName);
    const std::string name = fileName.isMissing() ? std::string() : safeName(fileName.text);
    if (name.empty()) {
        fmLog("SaveAttachment: the attachment's name names no file, not saved");
        return {};
    }

    // The search order is the phone's My Documents, then the card's My Documents and DCIM.
    std::vector<std::string> searched = {kMyDocuments};
    std::string card;
    if (phone::firstFlashCard(&card)) {
        searched.push_back(card + kMyDocuments);
        searched.push_back(card + kDcim);
    }
    std::string path;
    bool wrote = false;
    for (const std::string& folder : searched) {
        std::string found;
        int count = 0;
        FindFileInTree(folder, name, &found, &count);
        // A folder without a match moves on to the next. Two or more matches stop the search with
        // no path, so an ambiguous name is never guessed, and the volatile folder and then the
        // attachment's data are tried instead.
        if (count == 0)
            continue;
        if (count == 1)
            path = found;
        break;
    }
    if (path.empty() && isRegularFile(std::string(kVolatile) + "\\" + name))
        path = std::string(kVolatile) + "\\" + name;
    if (path.empty()) {
        const mapi::PropValue data = mapi::findProp(attachment, mapi::kPropAttachData);
        if (!data.isMissing()) {
            path = writeTempFile(name, data.text);
            wrote = !path.empty();
        }
    }
    std::u16string wide = kernel::utf8ToWide(path);
    if (wide.size() >= kMaxAttachmentPathChars) {
        // The program could not take the path: a file written for it goes.
        if (wrote)
            removePhoneFile(path);
        return {};
    }
    if (written)
        *written = wrote;
    // written is set only when the path is returned, so the caller removes only a file it got
    // back.
    return wide;
}

} // namespace tessel::fm
