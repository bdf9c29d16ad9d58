#pragma once

#include <cstdint>
#include <functional>
#include <string>

// The phone's message composer. It records what it was asked to open, as
// one line of log/compose.log:
//   to=<to> subject=<subject> body=<body> account=<account> class=<class>
// each text with "%", control characters and blanks escaped as %xx. A class
// with a compose form of its own opens that form, as the phone's messaging
// application does, when that application runs in this process and has
// said which classes it has forms for (setComposeFormOpener); any other
// class is the phone's own composer, which only records here.
namespace tessel::mapi {

struct ComposeFields {
    std::string to;
    std::string subject;
    std::string body;
    std::string account;
    std::string messageClass;
};

// kMapiOk once recorded, or the failure of the class's own form.
std::uint32_t mailComposeMessage(const ComposeFields& fields);

// Whether the class of the fields has a form of its own; when it has, the
// form was opened and *result is its answer (kMapiOk when it took them).
using ComposeFormOpener = std::function<bool(const ComposeFields& fields, std::uint32_t* result)>;
// Installs the opener of this process's messaging application (an empty
// one removes it).
void setComposeFormOpener(ComposeFormOpener opener);

} // namespace tessel::mapi
