#include "DeviceCapabilities.h"

#include <sys/ioctl.h>

namespace {

// The bits of one event type of an evdev node, into bits.
template <size_t count> void ReadBits(int fd, unsigned type, std::bitset<count>* bits) {
    unsigned char raw[count / 8 + 1] = {};
    if (ioctl(fd, EVIOCGBIT(type, sizeof raw), raw) < 0)
        return;
    for (size_t code = 0; code < count; ++code)
        bits->set(code, ((raw[code / 8] >> (code % 8)) & 1) != 0);
}

// A keyboard may have hundreds of keys no other has: a few name them.
constexpr size_t kCodesNamed = 8;

template <size_t count>
void AddMissing(const char* what, const std::bitset<count>& have, const std::bitset<count>& want,
                std::string* text) {
    std::bitset<count> missing = want & ~have;
    if (missing.none())
        return;
    *text += (text->empty() ? "" : ", ") + std::string(what);
    size_t named = 0;
    for (size_t code = 0; code < count && named < kCodesNamed; ++code)
        if (missing.test(code)) {
            *text += " " + std::to_string(code);
            ++named;
        }
    if (missing.count() > named)
        *text += " and " + std::to_string(missing.count() - named) + " more";
}

} // namespace

DeviceCapabilities DeviceCapabilities::Of(int fd) {
    DeviceCapabilities capabilities;
    std::bitset<EV_CNT> types;
    ReadBits(fd, 0, &types);
    if (types.test(EV_KEY))
        ReadBits(fd, EV_KEY, &capabilities.keys);
    if (types.test(EV_REL))
        ReadBits(fd, EV_REL, &capabilities.relative);
    if (types.test(EV_SW))
        ReadBits(fd, EV_SW, &capabilities.switches);
    if (types.test(EV_LED))
        ReadBits(fd, EV_LED, &capabilities.leds);
    if (types.test(EV_ABS)) {
        ReadBits(fd, EV_ABS, &capabilities.absolute);
        for (unsigned code = 0; code < ABS_CNT; ++code)
            if (capabilities.absolute.test(code) &&
                ioctl(fd, EVIOCGABS(code), &capabilities.absoluteInfo[code]) < 0)
                capabilities.absolute.reset(code);
    }
    unsigned int repeat[REP_CNT] = {};
    if (types.test(EV_REP) && ioctl(fd, EVIOCGREP, repeat) == 0) {
        capabilities.repeatDelay = static_cast<int32>(repeat[REP_DELAY]);
        capabilities.repeatPeriod = static_cast<int32>(repeat[REP_PERIOD]);
    }
    return capabilities;
}

bool DeviceCapabilities::PointsAbsolutely() const {
    DeviceCapabilities rest = *this;
    rest.RemoveAbsolutePointing();
    return rest.keys != keys || rest.absolute != absolute;
}

void DeviceCapabilities::RemoveAbsolutePointing() {
    absolute.reset(ABS_X);
    absolute.reset(ABS_Y);
    for (unsigned code = ABS_MT_SLOT; code <= ABS_MT_TOOL_Y; ++code)
        absolute.reset(code);
    for (unsigned code = BTN_JOYSTICK; code <= BTN_TOOL_QUADTAP; ++code)
        keys.reset(code);
    for (unsigned code = BTN_TRIGGER_HAPPY; code <= BTN_TRIGGER_HAPPY40; ++code)
        keys.reset(code);
}

void DeviceCapabilities::Add(const DeviceCapabilities& other) {
    keys |= other.keys;
    relative |= other.relative;
    switches |= other.switches;
    leds |= other.leds;
    for (unsigned code = 0; code < ABS_CNT; ++code) {
        if (other.absolute.test(code) && !absolute.test(code)) {
            absolute.set(code);
            absoluteInfo[code] = other.absoluteInfo[code];
        }
    }
    if (repeatDelay == 0 && repeatPeriod == 0) {
        repeatDelay = other.repeatDelay;
        repeatPeriod = other.repeatPeriod;
    }
}

bool DeviceCapabilities::Covers(const DeviceCapabilities& other) const {
    return (other.keys & ~keys).none() && (other.relative & ~relative).none() &&
           (other.absolute & ~absolute).none() && (other.switches & ~switches).none();
}

std::string DeviceCapabilities::Missing(const DeviceCapabilities& other) const {
    std::string text;
    AddMissing("keys", keys, other.keys, &text);
    AddMissing("relative axes", relative, other.relative, &text);
    AddMissing("absolute axes", absolute, other.absolute, &text);
    AddMissing("switches", switches, other.switches, &text);
    return text;
}
