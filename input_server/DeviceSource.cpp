#include "DeviceSource.h"

#include "LinuxKeyCodes.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <limits>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int32 Clamped(int64 value) {
    return static_cast<int32>(std::clamp<int64>(value, std::numeric_limits<int32>::min(),
                                                std::numeric_limits<int32>::max()));
}

// Whether bit code of an evdev bit array (EVIOCGBIT, EVIOCGKEY) is set.
bool HasBit(const unsigned char* bits, unsigned code) {
    return ((bits[code / 8] >> (code % 8)) & 1) != 0;
}

} // namespace

std::unique_ptr<DeviceSource> DeviceSource::Open(const std::string& path, std::string* error,
                                                 int* errorCode) {
    auto fail = [&](int code, const std::string& why) {
        *error = why;
        if (errorCode != nullptr)
            *errorCode = code;
        return nullptr;
    };
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return fail(errno, std::strerror(errno));
    struct stat status = {};
    int version = 0;
    if (fstat(fd, &status) != 0) {
        int code = errno;
        close(fd);
        return fail(code, std::strerror(code));
    }
    if (S_ISDIR(status.st_mode)) {
        close(fd);
        return fail(EISDIR, std::strerror(EISDIR));
    }
    // Any other character device would be read as records that mean nothing.
    if (S_ISCHR(status.st_mode) && ioctl(fd, EVIOCGVERSION, &version) != 0) {
        close(fd);
        return fail(ENOTTY, "not an input event device");
    }
    // A device opened for writing too can have its LEDs set to what the
    // desktop sets on the virtual device; without that right it is read
    // all the same.
    if (S_ISCHR(status.st_mode)) {
        int both = open(path.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK);
        if (both >= 0) {
            close(fd);
            fd = both;
        }
    }
    return std::unique_ptr<DeviceSource>(new DeviceSource(fd, path));
}

std::vector<std::string> DeviceSource::EventNodePaths(const std::string& folder,
                                                      std::error_code* error) {
    std::vector<std::string> paths;
    for (const auto& entry : std::filesystem::directory_iterator(folder, *error)) {
        if (IsEventNodeName(entry.path().filename().string()))
            paths.push_back(entry.path().string());
    }
    // In number order, so that event10 comes after event9.
    std::sort(paths.begin(), paths.end(), [](const std::string& a, const std::string& b) {
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    });
    return paths;
}

std::vector<std::unique_ptr<DeviceSource>>
DeviceSource::OpenEveryDevice(const std::string& folder) {
    std::error_code listError;
    std::vector<std::string> paths = EventNodePaths(folder, &listError);
    // A machine without input devices may have no folder for them at all.
    if (listError && listError != std::errc::no_such_file_or_directory)
        std::fprintf(stderr, "input_server: cannot list %s: %s\n", folder.c_str(),
                     listError.message().c_str());

    std::vector<std::unique_ptr<DeviceSource>> devices;
    bool refused = false;
    for (const std::string& path : paths) {
        std::string error;
        int code = 0;
        std::unique_ptr<DeviceSource> device = Open(path, &error, &code);
        if (device) {
            std::fprintf(stderr, "input_server: reading the input device %s\n", path.c_str());
            devices.push_back(std::move(device));
        } else if (code == EACCES || code == EPERM) {
            std::fprintf(stderr, "input_server: skipped %s: no permission to read it\n",
                         path.c_str());
            refused = true;
        } else {
            std::fprintf(stderr, "input_server: skipped %s: %s\n", path.c_str(), error.c_str());
        }
    }
    if (paths.empty())
        std::fprintf(stderr, "input_server: there are no input devices in %s\n", folder.c_str());
    if (refused)
        std::fprintf(stderr, "input_server: %s\n", kPermissionHint);
    return devices;
}

DeviceSource::DeviceSource(int fd, std::string path) : fFd(fd), fPath(std::move(path)) {}

DeviceSource::~DeviceSource() {
    if (fGrabbed)
        ioctl(fFd, EVIOCGRAB, 0);
    close(fFd);
}

std::string DeviceSource::Name() const {
    char name[256] = {};
    if (!IsDevice() || ioctl(fFd, EVIOCGNAME(sizeof name - 1), name) < 0)
        return {};
    return name;
}

bool DeviceSource::IsDevice() const {
    struct stat status = {};
    return fstat(fFd, &status) == 0 && S_ISCHR(status.st_mode);
}

// A power button, a lid switch, a touchpad or a media-key pad taken from the
// desktop would stop working, since nothing of theirs goes through.
bool DeviceSource::IsKeyboardOrMouse() const {
    if (!IsDevice())
        return true;
    unsigned char keys[KEY_CNT / 8 + 1] = {};
    unsigned char relative[REL_CNT / 8 + 1] = {};
    if (ioctl(fFd, EVIOCGBIT(EV_KEY, sizeof keys), keys) < 0)
        return false;
    for (unsigned code = 0; code < KEY_CNT; ++code)
        if (int32 key = RawKeyOfLinuxKey(static_cast<uint16>(code));
            HasBit(keys, code) && key >= 0 && key <= kLastLayoutKey)
            return true;
    return HasBit(keys, BTN_LEFT) &&
           ioctl(fFd, EVIOCGBIT(EV_REL, sizeof relative), relative) >= 0 && HasBit(relative, REL_X);
}

bool DeviceSource::CanBeStoodInFor() const {
    if (!IsDevice())
        return true;
    DeviceCapabilities capabilities = Capabilities();
    return !capabilities.PointsAbsolutely() &&
           (capabilities.keys.any() || capabilities.relative.any() || capabilities.switches.any());
}

DeviceCapabilities DeviceSource::Capabilities() const {
    return IsDevice() ? DeviceCapabilities::Of(fFd) : DeviceCapabilities();
}

void DeviceSource::SetLed(uint16 code, int32 value) {
    if (!IsDevice())
        return;
    input_event records[2] = {{{}, EV_LED, code, value}, {{}, EV_SYN, SYN_REPORT, 0}};
    // A node opened read-only refuses; its LEDs stay as they are.
    [[maybe_unused]] ssize_t written = write(fFd, records, sizeof records);
}

bool DeviceSource::Grab(std::string* error) {
    if (!IsDevice())
        return true;
    // A key held now (the Enter that started this program) would stay down
    // for the desktop for good, its release coming only to this process.
    constexpr int kTries = 250;
    constexpr int kPauseMilliseconds = 20;
    for (int tries = 0;; ++tries) {
        unsigned char keys[KEY_CNT / 8] = {};
        if (ioctl(fFd, EVIOCGKEY(sizeof keys), keys) < 0 ||
            std::all_of(std::begin(keys), std::end(keys), [](unsigned char b) { return b == 0; }))
            break;
        if (tries == 0)
            std::fprintf(stderr, "input_server: waiting for the keys held on %s to be released\n",
                         fPath.c_str());
        if (tries == kTries) {
            std::fprintf(stderr, "input_server: taking %s with keys still held\n", fPath.c_str());
            break;
        }
        usleep(kPauseMilliseconds * 1000);
    }
    if (ioctl(fFd, EVIOCGRAB, 1) != 0) {
        *error = errno == EBUSY ? "another program has taken it for itself" : std::strerror(errno);
        return false;
    }
    fGrabbed = true;
    while (read(fFd, fBuffer, sizeof fBuffer) > 0) {
    }
    return true;
}

DeviceSource::Status DeviceSource::Read(std::vector<DeviceInput>* inputs) {
    ssize_t count = read(fFd, fBuffer + fHeld, sizeof fBuffer - fHeld);
    if (count < 0) {
        if (errno == EAGAIN || errno == EINTR)
            return Status::Open;
        if (errno == ENODEV) {
            std::fprintf(stderr, "input_server: the input device %s is gone\n", fPath.c_str());
            return Status::Ended;
        }
        std::fprintf(stderr, "input_server: reading %s: %s\n", fPath.c_str(), std::strerror(errno));
        return Status::Failed;
    }
    if (count == 0)
        return End();

    size_t available = fHeld + static_cast<size_t>(count);
    size_t whole = available - available % kRecordSize;
    for (size_t offset = 0; offset < whole; offset += kRecordSize) {
        input_event record;
        std::memcpy(&record, fBuffer + offset, kRecordSize);
        Take(record, inputs);
    }
    fHeld = available - whole;
    std::memmove(fBuffer, fBuffer + whole, fHeld);
    return Status::Open;
}

DeviceSource::Status DeviceSource::End() {
    if (fHeld != 0)
        std::fprintf(stderr,
                     "input_server: %s ends in %zu bytes that are not a whole event record "
                     "(%zu bytes); they are ignored\n",
                     fPath.c_str(), fHeld, kRecordSize);
    if (fUnreported != 0)
        std::fprintf(stderr,
                     "input_server: %s ends in %zu event records with no SYN_REPORT after "
                     "them; they are ignored\n",
                     fPath.c_str(), fUnreported);
    return Status::Ended;
}

void DeviceSource::Take(const input_event& record, std::vector<DeviceInput>* inputs) {
    if (record.type == EV_SYN) {
        if (record.code == SYN_REPORT) {
            if (fDropping)
                Resync(inputs);
            else
                EndReport(inputs);
            fDropping = false;
        } else if (record.code == SYN_DROPPED) {
            // The kernel lost records: this report is incomplete, and so is
            // everything up to the next SYN_REPORT.
            fReport.clear();
            fPassed.clear();
            fMoveX = fMoveY = 0;
            fUnreported = 0;
            fDropping = true;
        }
        return;
    }
    if (fDropping)
        return;
    ++fUnreported;
    if (record.type == EV_KEY) {
        TakeKey(record);
    } else if (record.type == EV_REL && record.code == REL_X) {
        fMoveX += record.value;
    } else if (record.type == EV_REL && record.code == REL_Y) {
        fMoveY += record.value;
    } else if (fPassing &&
               (record.type == EV_REL || record.type == EV_ABS || record.type == EV_SW)) {
        // EV_MSC (scan codes, time stamps) is left out: it would describe
        // keys that a filter may have swallowed or replaced.
        fPassed.push_back(record);
    }
}

void DeviceSource::TakeKey(const input_event& record) {
    using Kind = DeviceInput::Kind;
    uint16 code = record.code;
    int32 value = record.value;
    if (value != 0 && value != 1 && value != 2)
        return;
    DeviceInput input;
    if (int32 button = ButtonOfLinuxKey(code); button != 0) {
        if (value == 2)
            return;
        input.kind = value == 1 ? Kind::ButtonDown : Kind::ButtonUp;
        input.buttons = button;
        fReport.push_back(input);
        return;
    }
    int32 key = RawKeyOfLinuxKey(code);
    if (key < 0 && fPassing) {
        fPassed.push_back(record);
        return;
    }
    if (key < 0) {
        if (code < fReportedUnknown.size() && !fReportedUnknown.test(code)) {
            fReportedUnknown.set(code);
            std::fprintf(stderr,
                         "input_server: %s: the key with Linux code %u has no key code here; "
                         "skipped\n",
                         fPath.c_str(), static_cast<unsigned>(code));
        }
        return;
    }
    input.key = static_cast<uint8>(key);
    if (value == 2) {
        input.kind = Kind::KeyRepeat;
        input.repeat = ++fRepeats[key];
    } else {
        input.kind = value == 1 ? Kind::KeyDown : Kind::KeyUp;
        fRepeats[key] = 0;
    }
    fReport.push_back(input);
}

// The pointer moves first, so that a button pressed in the same report
// is pressed at the new place.
void DeviceSource::EndReport(std::vector<DeviceInput>* inputs) {
    using Kind = DeviceInput::Kind;
    if (fMoveX != 0 || fMoveY != 0) {
        DeviceInput sums;
        sums.kind = Kind::MoveBy;
        sums.x = Clamped(fMoveX);
        sums.y = Clamped(fMoveY);
        inputs->push_back(sums);
    }
    if (!fPassed.empty()) {
        for (const input_event& record : fPassed)
            if (record.type == EV_KEY && record.value != 2)
                fPassedDown.set(record.code, record.value == 1);
        DeviceInput passed;
        passed.kind = Kind::Records;
        passed.records = std::move(fPassed);
        fPassed.clear();
        inputs->push_back(std::move(passed));
    }
    for (const DeviceInput& input : fReport) {
        if (input.kind == Kind::KeyDown || input.kind == Kind::KeyUp)
            fHeldKeys.set(input.key, input.kind == Kind::KeyDown);
        else if (input.kind == Kind::ButtonDown)
            fHeldButtons |= input.buttons;
        else if (input.kind == Kind::ButtonUp)
            fHeldButtons &= ~input.buttons;
    }
    inputs->insert(inputs->end(), fReport.begin(), fReport.end());
    fReport.clear();
    fMoveX = fMoveY = 0;
    fUnreported = 0;
}

// A key whose release was among the lost records would otherwise stay down
// (for the desktop too, under a grab) until it is pressed again. A file or
// FIFO cannot be asked, so what it lost stays lost.
void DeviceSource::Resync(std::vector<DeviceInput>* inputs) {
    unsigned char bits[KEY_CNT / 8] = {};
    if (!IsDevice() || ioctl(fFd, EVIOCGKEY(sizeof bits), bits) < 0)
        return;
    std::bitset<KEY_CNT> down;
    for (size_t code = 0; code < down.size(); ++code)
        down.set(code, HasBit(bits, static_cast<unsigned>(code)));
    fReport = ChangesToReach(fHeldKeys, fHeldButtons, down);
    if (fPassing)
        fPassed = PassedChangesToReach(fPassedDown, down);
    for (const DeviceInput& change : fReport)
        if (change.kind == DeviceInput::Kind::KeyDown || change.kind == DeviceInput::Kind::KeyUp)
            fRepeats[change.key] = 0;
    EndReport(inputs);
}

std::vector<DeviceInput> DeviceSource::Releases() const {
    std::vector<DeviceInput> releases = ChangesToReach(fHeldKeys, fHeldButtons, {});
    DeviceInput passed;
    passed.kind = DeviceInput::Kind::Records;
    for (size_t code = 0; code < fPassedDown.size(); ++code) {
        if (!fPassedDown.test(code))
            continue;
        input_event release = {};
        release.type = EV_KEY;
        release.code = static_cast<uint16>(code);
        passed.records.push_back(release);
    }
    if (!passed.records.empty())
        releases.push_back(std::move(passed));
    return releases;
}

std::vector<input_event>
DeviceSource::PassedChangesToReach(const std::bitset<KEY_CNT>& passedDown,
                                   const std::bitset<KEY_CNT>& kernelDown) {
    std::vector<input_event> changes;
    for (int32 value : {0, 1}) {
        for (size_t code = 0; code < kernelDown.size(); ++code) {
            const uint16 linuxKey = static_cast<uint16>(code);
            if (kernelDown.test(code) != (value == 1) ||
                passedDown.test(code) == kernelDown.test(code) || RawKeyOfLinuxKey(linuxKey) >= 0 ||
                ButtonOfLinuxKey(linuxKey) != 0)
                continue;
            input_event change = {};
            change.type = EV_KEY;
            change.code = linuxKey;
            change.value = value;
            changes.push_back(change);
        }
    }
    return changes;
}

std::vector<DeviceInput> DeviceSource::ChangesToReach(const RawKeySet& heldKeys, int32 heldButtons,
                                                      const std::bitset<KEY_CNT>& kernelDown) {
    using Kind = DeviceInput::Kind;
    RawKeySet keys;
    int32 buttons = 0;
    for (size_t code = 0; code < kernelDown.size(); ++code) {
        if (!kernelDown.test(code))
            continue;
        if (int32 button = ButtonOfLinuxKey(static_cast<uint16>(code)); button != 0)
            buttons |= button;
        else if (int32 key = RawKeyOfLinuxKey(static_cast<uint16>(code)); key >= 0)
            keys.set(static_cast<size_t>(key));
    }
    std::vector<DeviceInput> changes;
    auto addKeys = [&](const RawKeySet& which, Kind kind) {
        for (size_t key = 0; key < which.size(); ++key) {
            if (!which.test(key))
                continue;
            DeviceInput change;
            change.kind = kind;
            change.key = static_cast<uint8>(key);
            changes.push_back(change);
        }
    };
    auto addButtons = [&](int32 which, Kind kind) {
        for (int32 button = 1; button <= 4; button <<= 1) {
            if ((which & button) == 0)
                continue;
            DeviceInput change;
            change.kind = kind;
            change.buttons = button;
            changes.push_back(change);
        }
    };
    addKeys(heldKeys & ~keys, Kind::KeyUp);
    addButtons(heldButtons & ~buttons, Kind::ButtonUp);
    addKeys(keys & ~heldKeys, Kind::KeyDown);
    addButtons(buttons & ~heldButtons, Kind::ButtonDown);
    return changes;
}
