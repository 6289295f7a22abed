// QEMU's machine protocol (QMP) over its unix socket: the host's hand on a
// running guest, for the keys of its emulated keyboard and for ending it.
#pragma once

#include "LineSocket.h"

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

class QmpClient {
public:
    using Clock = LineSocket::Clock;

    // Connects (as LineSocket does) and leaves the protocol's negotiation
    // mode; throws std::runtime_error when no QEMU answers on PATH before
    // the deadline.
    QmpClient(const std::string& path, Clock::time_point deadline,
              const std::function<void()>& betweenTries = {});

    // Sends one whole request ({"execute": ..., "arguments": ...}) and
    // answers QEMU's whole reply to it, "return" or "error". Events that
    // arrive meanwhile are passed over. Throws std::runtime_error when QEMU
    // does not answer in time.
    nlohmann::json Request(const nlohmann::json& request);
    // Runs one command and answers its "return"; throws std::runtime_error
    // with QEMU's own description when it answers an error.
    nlohmann::json Execute(const std::string& command,
                           const nlohmann::json& arguments = nlohmann::json::object());

    // Presses or releases one key of the emulated keyboard, by QEMU's name
    // for it ("ctrl", "shift", "f1", "a", "ret").
    void SendKey(const std::string& key, bool down);
    // Presses the keys in order and releases them the other way round, as
    // fingers play a chord: {"ctrl", "f1"} is control+F1.
    void PressChord(const std::vector<std::string>& keys);

private:
    static constexpr std::chrono::seconds kAnswerTime{30};
    LineSocket fSocket;
};
