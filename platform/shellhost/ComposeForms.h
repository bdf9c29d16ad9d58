#pragma once

#include "platform/mapi/MailCompose.h"

#include <cstdint>

// The messaging application's composer for the classes the library has
// forms for: while the object lives, the phone's message composer of this
// process (mapi::mailComposeMessage) opens the library's compose form for a
// new message of such a class with the fields it was given, as the phone
// does; the form hands it to the program.
namespace tessel::shellhost {

class TesselFmLibrary;

class ComposeForms {
public:
    explicit ComposeForms(const TesselFmLibrary& library);
    ~ComposeForms();
    ComposeForms(const ComposeForms&) = delete;
    ComposeForms& operator=(const ComposeForms&) = delete;

    // Whether the class of the fields has a form; when it has, *result is
    // kMapiOk once the form took them, else its failure.
    bool open(const mapi::ComposeFields& fields, std::uint32_t* result) const;

private:
    const TesselFmLibrary& library_;
};

} // namespace tessel::shellhost
