/*
 * Provides test doubles and text dumps for Scenario Manager tests. MemoryFileReader serves files
 * from an in-memory map. It feeds each file's bytes to a forwarding XML reader in chunks, one
 * chunk per posted step event, and tells the listener the result once the bytes run out, a stop is
 * asked for, or the parse fails. FakeScenarioClient records settings, menu links and UI request
 * codes so tests can inspect them. The dump functions turn menu entries and layouts into
 * line-per-record text that tests compare against expected strings.
 */
#pragma once

#include "engine/client/scenario/ScenarioClientFace.h"
#include "engine/client/scenario/ScenarioFileReader.h"
#include "engine/core/jobs/VXLSimpleEvent.h"
#include "engine/core/scenario/ScenarioField.h"
#include "engine/core/scenario/ScenarioLayout.h"
#include "engine/core/scenario/VXLTextPair.h"
#include "engine/core/xml/VXLXmlReader.h"
#include "engine/screens/elements/VXLMenuItemElement.h"

#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

// Reads files from memory for the Scenario Manager: feeds the bytes to an
// XML reader a few at a time, one chunk per step, and reports the end in a
// later step, as the file reader job does.
class MemoryFileReader : public CScenarioFileReader {
public:
    // What the reader reports for a file it does not have, and for one that
    // is cut short or not well-formed.
    static constexpr std::int32_t kNoSuchFile = 2;
    static constexpr std::int32_t kBadDocument = 3;

    std::map<std::string, std::string> files;
    // Bytes fed per step. For a 150-byte file the steps feed 61, 61 and 28 bytes, and the third
    // step also reports the result.
    std::uint32_t chunkSize = 61;
    // Counts beginReading calls, so tests can see how often a file was read.
    int readings = 0;

    void setListener(Listener* listener) override { listener_ = listener; }
    void setPath(const CVXLString& path) override { path_ = path.c_str(); }
    void beginReading() override
    {
        ++readings;
        xml_.listener = listener_;
        // Resetting the parser and the position lets a second reading start cleanly from byte
        // zero.
        xml_.reset();
        position_ = 0;
        stopWanted_ = false;
        reading_ = true;
        schedule();
    }
    void stopReading() override
    {
        // Nothing is reported here. The cancel is reported by the next step, and only while a
        // reading is in progress.
        stopWanted_ = true;
        xml_.stop();
        schedule();
    }

    void onEvent(CVXLEvent* event) override
    {
        // Events other than this reader's own step event go to the base handler.
        if (event != &step_) {
            CVXLEventHandler::onEvent(event);
            return;
        }
        // The step is finished before the chunk is read, so the schedule call at the chunk's end
        // can post it again.
        finishEvent(event);
        if (reading_)
            readChunk();
    }

private:
    // Passes each parser callback straight to the listener that beginReading set. Before that the
    // listener is null, so parsing must not start earlier.
    class Forwarder : public CVXLXmlReader {
    public:
        Listener* listener = nullptr;
        void onElement(const CVXLString& name, bool start) override { listener->element(name, start); }
        void onAttribute(const CVXLString& name, const CVXLString& value) override
        {
            listener->attribute(name, value);
        }
        void onText(const CVXLString& text) override { listener->text(text); }
    };

    void schedule()
    {
        // A step that is already pending is not posted twice, for example when stopReading comes
        // between steps.
        if (!step_.isBusy())
            post(this, &step_);
    }

    void report(std::int32_t result)
    {
        // Clearing this first means later step events read nothing more after the listener hears
        // the result.
        reading_ = false;
        listener_->finished(result);
    }

    void readChunk()
    {
        // Stop is checked both before and after feeding, because listener callbacks during feed
        // may call stopReading.
        if (stopWanted_)
            return report(kResultCancelled);
        // The path is looked up on every step. An unknown path reports kNoSuchFile on the first
        // step.
        auto file = files.find(path_);
        if (file == files.end())
            return report(kNoSuchFile);
        const std::string& bytes = file->second;
        // Takes the smaller of the chunk size and the bytes left. An empty file feeds nothing and
        // goes straight to finish.
        const std::size_t n = std::min<std::size_t>(chunkSize, bytes.size() - position_);
        xml_.feed(bytes.data() + position_, static_cast<std::uint32_t>(n));
        position_ += n;
        if (stopWanted_)
            return report(kResultCancelled);
        if (xml_.isMalformed())
            return report(kBadDocument);
        // Only when every byte has been fed does the parser's finish decide between success and
        // kBadDocument.
        if (position_ == bytes.size())
            return report(xml_.finish() ? kResultSucceeded : kBadDocument);
        schedule();
    }

    Listener* listener_ = nullptr;
    Forwarder xml_;
    std::string path_;
    std::size_t position_ = 0;
    bool stopWanted_ = false;
    bool reading_ = false;
    CVXLSimpleEvent step_ {1};
};

// The Client's side: settings, menu links and user-interface requests.
class FakeScenarioClient : public CScenarioClientFace {
public:
    std::map<std::string, std::string> settings;
    // Each link is owned through a deleter that deletes it, so clearMenuLinks frees every link it
    // was given.
    std::vector<std::unique_ptr<CVXLTextPair, void (*)(CVXLTextPair*)>> links;
    std::vector<std::int32_t> uiRequests;

    bool getSetting(const char* key, CVXLString& value) const override
    {
        // For an unknown key this returns false and leaves value unchanged.
        auto it = settings.find(key);
        if (it == settings.end())
            return false;
        value = it->second.c_str();
        return true;
    }
    void setPersistentString(const char* key, const CVXLString& value) override
    {
        // Overwrites any earlier value for the same key.
        settings[key] = value.c_str();
    }
    void clearMenuLinks() override { links.clear(); }
    void addMenuLink(CVXLTextPair* link) override
    {
        links.emplace_back(link, [](CVXLTextPair* p) { delete p; });
    }
    void pushUIRequest(std::int32_t code) override { uiRequests.push_back(code); }

    std::string linkList() const
    {
        // One "first = second" line per link, in the order the links were added.
        std::string out;
        for (const auto& link : links)
            out += std::string(link->first().c_str()) + " = " + link->second().c_str() + "\n";
        return out;
    }
};

inline std::string readTestFile(const std::string& relative)
{
    // The path is relative to TESSEL_SOURCE_DIR. A file that cannot be opened yields an empty
    // string.
    std::ifstream in(std::string(TESSEL_SOURCE_DIR) + "/" + relative, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// One line per entry: "cat|dest id: caption / description [menu link mime]
// [button link mime] icons".
inline std::string dumpEntries(const CVXLPtrArray& entries)
{
    std::string out;
    // Description, menu link, button link and icons are appended only when present, so entries
    // without them stay short.
    for (std::uint32_t i = 0; i < entries.count(); ++i) {
        const auto* e = static_cast<const CVXLMenuItemElement*>(entries.at(static_cast<int>(i)));
        out += std::string(e->isCategory() ? "cat " : "dest ") + e->id().c_str() + ": " + e->text().c_str();
        if (e->description().length())
            out += std::string(" / ") + e->description().c_str();
        if (e->getMenuMediaLink().length())
            out += std::string(" [menu ") + e->getMenuMediaLink().c_str() + " " + e->menuMimeType().c_str()
                + "]";
        if (e->getButtonMediaLink().length())
            out += std::string(" [button ") + e->getButtonMediaLink().c_str() + " "
                + e->buttonMimeType().c_str() + "]";
        if (e->menuIconWanted() || e->buttonIconWanted())
            out += " icons";
        out += "\n";
    }
    return out;
}

inline std::string dumpLabel(const char* side, const CScenarioLabel& label)
{
    std::ostringstream out;
    // One indented line per soft key. The caption choice is printed as a number so it does not
    // show as a character.
    out << "  " << side << " t=" << label.captions().first().c_str()
        << " f=" << label.captions().second().c_str() << " choice=" << int(label.captions().choice())
        << " actions=" << label.actions().trueAction() << "," << label.actions().falseAction()
        << " rule=" << label.rule().text().c_str() << "\n";
    return out.str();
}

// Every member of a definition, one line per record.
inline std::string dumpLayout(const CScenarioLayout& layout)
{
    std::ostringstream out;
    const CScenarioConfigLink& link = layout.configLink();
    // The first line holds the layout-wide values. Each field then adds its own line plus one line
    // for each of its two soft-key labels.
    out << "id=" << layout.id().c_str() << " cookie=" << layout.cookie().c_str()
        << " err=" << layout.errorText().c_str() << " focus=" << layout.initialFocus()
        << " pri=" << layout.hasPriority() << " url=" << layout.destinationUrl().c_str()
        << " isCfg=" << layout.isConfiguration() << " hasCfg=" << layout.hasConfiguration()
        << " link=" << int(link.configured()) << "," << link.kind() << "," << link.link().c_str() << ","
        << link.text().c_str() << " wait=" << layout.waitAction() << "," << layout.waitText().c_str() << "\n";
    for (std::uint32_t i = 0; i < layout.fieldCount(); ++i) {
        const CScenarioField& f = *layout.fieldAt(i);
        const CScenarioFieldDescription& s = f.fieldDescription();
        out << "field " << f.fieldId().c_str() << " out=" << f.outgoing() << " ferr=" << f.errorText().c_str()
            << " help=" << f.hasHelp() << "," << f.helpUrl().c_str() << " values=";
        for (std::uint32_t v = 0; v < f.values().count(); ++v)
            out << f.values().at(static_cast<int>(v)).c_str() << ";";
        // The type code comes first, then every type name in parentheses, each followed by ";".
        out << " type=" << s.typeCode() << "(";
        for (std::uint32_t t = 0; t < s.typeNameCount(); ++t)
            out << s.typeName(t).c_str() << ";";
        out << ") min=";
        for (std::uint32_t m = 0; m < s.minCount(); ++m)
            out << s.minAt(m) << ";";
        out << " max=";
        for (std::uint32_t m = 0; m < s.maxCount(); ++m)
            out << s.maxAt(m) << ";";
        out << " vis=" << s.visible() << " edit=" << s.editable() << " bits=" << s.inputFormats() << ","
            << s.modifiers() << "," << s.fonts() << " caption=" << s.caption().c_str()
            << " name=" << s.name().c_str() << "\n";
        out << dumpLabel("lsk", s.leftSoftKey()) << dumpLabel("rsk", s.rightSoftKey());
    }
    return out.str();
}
