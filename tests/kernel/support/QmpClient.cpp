#include "QmpClient.h"

#include <stdexcept>

QmpClient::QmpClient(const std::string& path, Clock::time_point deadline)
    : fSocket(path, deadline) {
    nlohmann::json greeting = nlohmann::json::parse(fSocket.Receive(deadline));
    if (!greeting.contains("QMP"))
        throw std::runtime_error(path + " does not speak QMP: " + greeting.dump());
    Execute("qmp_capabilities");
}

nlohmann::json QmpClient::Execute(const std::string& command, const nlohmann::json& arguments) {
    nlohmann::json request{{"execute", command}};
    if (!arguments.empty())
        request["arguments"] = arguments;
    fSocket.Send(request.dump());
    Clock::time_point deadline = Clock::now() + kAnswerTime;
    while (true) {
        nlohmann::json answer = nlohmann::json::parse(fSocket.Receive(deadline));
        if (answer.contains("return"))
            return answer["return"];
        if (answer.contains("error"))
            throw std::runtime_error("QEMU refused " + command + ": " +
                                     answer["error"].value("desc", answer["error"].dump()));
    }
}

void QmpClient::SendKey(const std::string& key, bool down) {
    nlohmann::json event{{"type", "key"},
                         {"data", {{"down", down}, {"key", {{"type", "qcode"}, {"data", key}}}}}};
    Execute("input-send-event", {{"events", nlohmann::json::array({event})}});
}

void QmpClient::PressChord(const std::vector<std::string>& keys) {
    for (const std::string& key : keys)
        SendKey(key, true);
    for (auto key = keys.rbegin(); key != keys.rend(); ++key)
        SendKey(*key, false);
}
