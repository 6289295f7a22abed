#include "QmpClient.h"

#include <stdexcept>

QmpClient::QmpClient(const std::string& path, Clock::time_point deadline,
                     const std::function<void()>& betweenTries)
    : fSocket(path, deadline, betweenTries) {
    nlohmann::json greeting = nlohmann::json::parse(fSocket.Receive(deadline), nullptr, false);
    if (!greeting.is_object() || !greeting.contains("QMP"))
        throw std::runtime_error(path + " does not speak QMP: " + greeting.dump());
    Execute("qmp_capabilities");
}

nlohmann::json QmpClient::Request(const nlohmann::json& request) {
    fSocket.Send(request.dump());
    Clock::time_point deadline = Clock::now() + kAnswerTime;
    while (true) {
        nlohmann::json answer = nlohmann::json::parse(fSocket.Receive(deadline), nullptr, false);
        if (answer.is_object() && (answer.contains("return") || answer.contains("error")))
            return answer;
    }
}

nlohmann::json QmpClient::Execute(const std::string& command, const nlohmann::json& arguments) {
    nlohmann::json request{{"execute", command}};
    if (!arguments.empty())
        request["arguments"] = arguments;
    nlohmann::json answer = Request(request);
    if (answer.contains("error"))
        throw std::runtime_error("QEMU refused " + command + ": " +
                                 answer["error"].value("desc", answer["error"].dump()));
    return answer["return"];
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
