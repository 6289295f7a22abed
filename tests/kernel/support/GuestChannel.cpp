#include "GuestChannel.h"

#include <nlohmann/json.hpp>
#include <stdexcept>

GuestChannel::GuestChannel(const std::string& path, Clock::time_point deadline)
    : fSocket(path, deadline),
      // Ids unlike those of an earlier connection, whose answers may still
      // be on their way.
      fNextId(std::chrono::duration_cast<std::chrono::microseconds>(
                  std::chrono::system_clock::now().time_since_epoch())
                  .count()) {}

void GuestChannel::WaitForAgent(Clock::time_point deadline) {
    // A request sent before the agent opened its port is lost, so each try
    // waits only a little before asking again.
    while (true) {
        try {
            Clock::time_point tryEnd = std::min(deadline, Clock::now() + std::chrono::seconds(2));
            Ask("root", "true", std::chrono::seconds(5), "", tryEnd);
            return;
        } catch (const std::runtime_error&) {
            // QEMU closes the port's socket as it ends: no use asking on.
            if (fSocket.Closed())
                throw std::runtime_error("the machine ended before its agent answered");
            if (Clock::now() > deadline)
                throw std::runtime_error("the agent in the guest did not answer in time");
        }
    }
}

GuestRun GuestChannel::Run(const std::string& user, const std::string& command,
                           std::chrono::milliseconds timeout, const std::string& input) {
    // The agent kills the command at its limit; the margin covers the
    // answer's way back through an emulated machine.
    return Ask(user, command, timeout, input, Clock::now() + timeout + std::chrono::seconds(30));
}

GuestRun GuestChannel::Ask(const std::string& user, const std::string& command,
                           std::chrono::milliseconds timeout, const std::string& input,
                           Clock::time_point deadline) {
    long id = fNextId++;
    nlohmann::json request{{"id", id},
                           {"user", user},
                           {"command", command},
                           {"input", input},
                           {"timeout_ms", timeout.count()}};
    fSocket.Send(request.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    while (true) {
        nlohmann::json answer = nlohmann::json::parse(fSocket.Receive(deadline));
        if (answer.value("id", -1L) != id)
            continue;
        if (answer.contains("error"))
            throw std::runtime_error("the guest agent could not run " + command + ": " +
                                     answer["error"].get<std::string>());
        return GuestRun{answer.at("status").get<int>(), answer.at("output").get<std::string>(),
                        answer.at("errors").get<std::string>(), answer.at("timed_out").get<bool>()};
    }
}

std::string Describe(const GuestRun& run) {
    std::string text = "status " + std::to_string(run.status);
    if (run.timedOut)
        text += " (killed at its time limit)";
    return text + "\n--- output:\n" + run.output + "--- errors:\n" + run.errors;
}
