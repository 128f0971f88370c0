/*
 * Turns the gateway's callbacks into short texts in the order they arrive, so that a test can
 * compare a whole conversation with one list. The overrides all end in one private function, which
 * first appends the text and then runs the optional hook, so a hook finds the current callback as
 * the last element. Tests clear the list between steps and set the hook to act on the gateway from
 * within a callback.
 */
#pragma once

#include "zentcommon/gateways/IAutomationUpdateGateway.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace zentcommon
{

/// Records every callback as a short text; a hook may run inside any callback.
class Recorder : public IAutomationSubscriber
{
public:
    /// Registers with `gateway` when it is not null.
    explicit Recorder(IAutomationUpdateGateway* gateway = nullptr) : IAutomationSubscriber(gateway) {}

    void AutomationUpdateBatchBeginning() override { Note("begin"); }
    void AutomationEntryUpdated(const String& path, const MessageRef& entry) override
    {
        // A null entry stands for a removal. The entry's content is not recorded, so two updates
        // of one path read the same.
        Note(std::string(entry ? "update " : "remove ") + path.GetCharacters());
    }
    void AutomationNodesRequestAnswered(const String& tag, const MessageRef& result) override
    {
        std::string text = std::string("nodes ") + tag.GetCharacters();
        // Field names alone are added, so an answer tagged t1 that holds one node becomes "nodes
        // t1 default/maps/1".
        for (MessageFieldIterator field(*result); field.HasData(); field.Advance())
            text += std::string(" ") + field.GetFieldName().GetCharacters();
        Note(text);
    }
    void AutomationUpdateBatchEnding() override { Note("end"); }
    void AutomationGatewayConnectionStateChanged() override { Note("connection"); }
    void AutomationIndexCleared(const String& path) override { Note(std::string("clear ") + path.GetCharacters()); }
    void AutomationIndexEntryInserted(const String& path, uint32_t position, const String& key) override
    {
        Note(std::string("insert ") + path.GetCharacters() + " " + std::to_string(position) + " " +
             key.GetCharacters());
    }
    void AutomationIndexEntryRemoved(const String& path, uint32_t position, const String& key) override
    {
        Note(std::string("erase ") + path.GetCharacters() + " " + std::to_string(position) + " " + key.GetCharacters());
    }
    void ServerPongReceived(const String& tag) override { Note(std::string("pong ") + tag.GetCharacters()); }
    void NamedMessageReceived(const MessageRef&) override { Note("named"); }
    status_t ServerMessageReceived(const MessageRef&) override
    {
        Note("server message");
        return kSuccess;
    }

    std::vector<std::string> calls;
    // Empty by default, in which case a callback is recorded and nothing more happens.
    std::function<void()> hook;

private:
    void Note(std::string call)
    {
        calls.push_back(std::move(call));
        // A copy runs, so that a hook may destroy this recorder.
        if (const std::function<void()> run = hook)
            run();
    }
};

} // namespace zentcommon
